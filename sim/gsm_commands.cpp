/*
 * Answers AT command lines for the simulated modem. RunGsmCommandLine parses a line, RunCall looks
 * up each command by exact name in kCommands and calls the handler for its form, and the replies
 * are merged into one. Handlers either return fixed identification and network text or read and
 * change the modem's settings and message memory through GsmModem. Small helpers parse their
 * comma-separated arguments.
 */
#include "sim/gsm_commands.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "sim/at_command_line.h"

namespace {

constexpr std::string_view kManufacturer = "Telvane";
constexpr std::string_view kModel = "TelvaneDeviceSim GSM";
constexpr std::string_view kRevision = "3.0.0";
constexpr std::string_view kImei = "351234567890125";
constexpr std::string_view kImsi = "250991234567890";
constexpr std::string_view kOperator = "Telvane";
constexpr int kInternationalType = 145;
constexpr int kUnknownType = 129;
constexpr int kPhonebookSize = 100;
constexpr int kMaxTpduLength = 175;
constexpr int kListAll = 4;

using Handler = AtReply (*)(GsmModem&, std::string_view args);

/// One command: a handler per form; a missing handler refuses that form, except "=?",
/// which a command without a test handler answers with a bare OK.
struct AtCommand {
  // Compared exactly with the parsed name, which is upper case, so the table names must be upper
  // case too.
  std::string_view name;
  Handler exec = nullptr;
  Handler set = nullptr;
  Handler read = nullptr;
  Handler test = nullptr;
};

// ---- argument helpers

std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  // from_chars accepts a leading '-' but not '+', and every character left after trimming must be
  // used: " 12 " gives 12, while "", "1a" and "+1" give nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Always returns at least one field and keeps empty ones: "" gives {""} and "1,,2" gives
// {"1","","2"}. A comma inside quotes splits too.
std::vector<std::string_view> SplitArgs(std::string_view args) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = args.find(',', start);
    fields.push_back(args.substr(start, comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// The first argument as a number within [min, max].
std::optional<int> FirstInt(std::string_view args, int min, int max) {
  // SplitArgs never returns an empty list, so [0] is in range; the other fields are ignored, so
  // "1,9" counts as 1.
  const auto value = ParseInt(SplitArgs(args)[0]);
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

// A quoted argument without its quotes, upper case; nothing when it is not quoted.
std::optional<std::string> Unquote(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  // Only spaces are trimmed: "\"sm\"" gives "SM", while sm without quotes or a lone quote gives
  // nothing.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::nullopt;
  std::string text(field.substr(1, field.size() - 2));
  // Only ASCII a to z change case.
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
  return text;
}

bool IsMemoryName(std::string_view name) { return name == "SM" || name == "ME"; }

AtReply Info(std::string line) { return OkReply({std::move(line)}); }
AtReply Accept(GsmModem&, std::string_view) { return OkReply(); }

// ---- identification

AtReply Identify(GsmModem&, std::string_view) {
  return OkReply({std::string(kManufacturer), std::string(kModel), "Revision: " + std::string(kRevision)});
}
AtReply Manufacturer(GsmModem&, std::string_view) { return Info(std::string(kManufacturer)); }
AtReply Model(GsmModem&, std::string_view) { return Info(std::string(kModel)); }
AtReply Revision(GsmModem&, std::string_view) { return Info(std::string(kRevision)); }
AtReply SerialNumber(GsmModem&, std::string_view) { return Info(std::string(kImei)); }
AtReply SubscriberId(GsmModem&, std::string_view) { return Info(std::string(kImsi)); }

// ---- basic settings

AtReply SetEcho(GsmModem& m, std::string_view args) {
  // An empty argument means 0, so "E" alone turns echo off, like "E0".
  if (args != "" && args != "0" && args != "1") return ErrorReply();
  m.settings().echo = args == "1";
  return OkReply();
}
AtReply Reset(GsmModem& m, std::string_view) {
  m.ResetSettings();
  return OkReply();
}
// Result codes stay on (Q0) and verbose (V1): the only format the simulator speaks.
AtReply QuietOff(GsmModem&, std::string_view args) { return args == "" || args == "0" ? OkReply() : ErrorReply(); }
// Only "V1" is accepted; a bare "V" means V0 and gets ERROR.
AtReply Verbose(GsmModem&, std::string_view args) { return args == "1" ? OkReply() : ErrorReply(); }

AtReply SetCmee(GsmModem& m, std::string_view args) {
  const auto mode = FirstInt(args, 0, 2);
  // An out-of-range or non-numeric mode gets CME error 4, which renders as a plain ERROR while
  // cmee is 0.
  if (!mode) return CmeErrorReply(kCmeOperationNotSupported);
  m.settings().cmee = *mode;
  return OkReply();
}
AtReply ReadCmee(GsmModem& m, std::string_view) { return Info("+CMEE: " + std::to_string(m.settings().cmee)); }
AtReply TestCmee(GsmModem&, std::string_view) { return Info("+CMEE: (0-2)"); }

AtReply ReadPin(GsmModem&, std::string_view) { return Info("+CPIN: READY"); }

AtReply SetCharset(GsmModem& m, std::string_view args) {
  const auto name = Unquote(args);
  if (!name || (*name != "GSM" && *name != "IRA" && *name != "UCS2"))
    return CmeErrorReply(kCmeOperationNotSupported);
  // Stored in upper case, so after AT+CSCS="ucs2" the read form shows "UCS2".
  m.settings().charset = *name;
  return OkReply();
}
AtReply ReadCharset(GsmModem& m, std::string_view) { return Info("+CSCS: \"" + m.settings().charset + "\""); }
AtReply TestCharset(GsmModem&, std::string_view) { return Info("+CSCS: (\"GSM\",\"IRA\",\"UCS2\")"); }

// ---- network

AtReply SignalQuality(GsmModem&, std::string_view) { return Info("+CSQ: 20,99"); }
AtReply TestSignalQuality(GsmModem&, std::string_view) { return Info("+CSQ: (0-31,99),(0-7,99)"); }
AtReply SetCreg(GsmModem& m, std::string_view args) {
  const auto mode = FirstInt(args, 0, 2);
  if (!mode) return CmeErrorReply(kCmeOperationNotSupported);
  m.settings().creg = *mode;
  return OkReply();
}
AtReply ReadCreg(GsmModem& m, std::string_view) { return Info("+CREG: " + std::to_string(m.settings().creg) + ",1"); }
AtReply TestCreg(GsmModem&, std::string_view) { return Info("+CREG: (0-2)"); }
AtReply ReadOperator(GsmModem&, std::string_view) { return Info("+COPS: 0,0,\"" + std::string(kOperator) + "\""); }
AtReply TestOperator(GsmModem&, std::string_view) {
  return Info("+COPS: (2,\"" + std::string(kOperator) + "\",\"" + std::string(kOperator) + "\",\"25099\"),,(0-4),(0-2)");
}
AtReply Battery(GsmModem&, std::string_view) { return Info("+CBC: 0,100"); }
AtReply ReadFunctionality(GsmModem&, std::string_view) { return Info("+CFUN: 1"); }
AtReply SetClip(GsmModem& m, std::string_view args) {
  const auto mode = FirstInt(args, 0, 1);
  if (!mode) return CmeErrorReply(kCmeOperationNotSupported);
  m.settings().clip = *mode;
  return OkReply();
}
AtReply ReadClip(GsmModem& m, std::string_view) { return Info("+CLIP: " + std::to_string(m.settings().clip) + ",1"); }
AtReply TestClip(GsmModem&, std::string_view) { return Info("+CLIP: (0,1)"); }

// ---- phone book (always empty)

AtReply SetPhonebook(GsmModem&, std::string_view args) {
  const auto name = Unquote(args);
  return name && IsMemoryName(*name) ? OkReply() : CmeErrorReply(kCmeOperationNotSupported);
}
// The phone book is always reported with 0 used out of kPhonebookSize.
AtReply ReadPhonebook(GsmModem&, std::string_view) { return Info("+CPBS: \"SM\",0," + std::to_string(kPhonebookSize)); }
AtReply TestPhonebook(GsmModem&, std::string_view) { return Info("+CPBS: (\"SM\",\"ME\")"); }
AtReply TestPhonebookRead(GsmModem&, std::string_view) { return Info("+CPBR: (1-" + std::to_string(kPhonebookSize) + "),40,16"); }

// ---- message service settings

AtReply SetFormat(GsmModem&, std::string_view args) { return ParseInt(args) == 0 ? OkReply() : ErrorReply(); }
// Only PDU mode exists: the set form accepts just 0 (a missing or unparsable value is not equal to
// 0), and read and test report 0 alone.
AtReply ReadFormat(GsmModem&, std::string_view) { return Info("+CMGF: 0"); }
AtReply TestFormat(GsmModem&, std::string_view) { return Info("+CMGF: (0)"); }

AtReply SetServiceCentre(GsmModem& m, std::string_view args) {
  const std::string_view number = SplitArgs(args)[0];
  // The number must be quoted with no spaces around it. It is stored as written, not upper-cased,
  // and any type field after it is ignored.
  if (number.size() < 2 || number.front() != '"' || number.back() != '"') return CmsErrorReply(kCmsOperationNotAllowed);
  m.settings().service_centre = std::string(number.substr(1, number.size() - 2));
  return OkReply();
}
AtReply ReadServiceCentre(GsmModem& m, std::string_view) {
  const std::string& number = m.settings().service_centre;
  // The type follows the stored text: "+123" gives kInternationalType, and "123" gives
  // kUnknownType.
  const int type = number.starts_with('+') ? kInternationalType : kUnknownType;
  return Info("+CSCA: \"" + number + "\"," + std::to_string(type));
}

AtReply SetService(GsmModem&, std::string_view args) {
  // Modes 0 and 1 both get the same fixed support line.
  return FirstInt(args, 0, 1) ? Info("+CSMS: 1,1,1") : CmsErrorReply(kCmsOperationNotAllowed);
}
AtReply ReadService(GsmModem&, std::string_view) { return Info("+CSMS: 0,1,1,1"); }
AtReply TestService(GsmModem&, std::string_view) { return Info("+CSMS: (0,1)"); }

AtReply ReadIndications(GsmModem&, std::string_view) { return Info("+CNMI: 0,0,0,0,0"); }
AtReply TestIndications(GsmModem&, std::string_view) { return Info("+CNMI: (0-2),(0-3),(0,2),(0-2),(0,1)"); }
AtReply ReadHeaders(GsmModem&, std::string_view) { return Info("+CSDH: 0"); }
AtReply TestHeaders(GsmModem&, std::string_view) { return Info("+CSDH: (0,1)"); }

// ---- message storage

std::string Counts(SmsMemory& memory) {
  return std::to_string(memory.Used()) + "," + std::to_string(memory.Capacity());
}

AtReply SetStorage(GsmModem& m, std::string_view args) {
  const auto fields = SplitArgs(args);
  // More than three fields is refused. Each given field must be a quoted "SM" or "ME" in either
  // case, so an empty argument fails too.
  if (fields.size() > 3) return CmsErrorReply(kCmsOperationNotAllowed);
  std::vector<std::string> names;
  for (std::string_view field : fields) {
    const auto name = Unquote(field);
    if (!name || !IsMemoryName(*name)) return CmsErrorReply(kCmsOperationNotAllowed);
    names.push_back(*name);
  }
  // Only the first names.size() entries change: AT+CPMS="ME" replaces the first memory and keeps
  // the rest.
  std::copy(names.begin(), names.end(), m.settings().memories.begin());
  std::string line = "+CPMS: ";
  for (std::size_t i = 0; i < m.settings().memories.size(); ++i) {
    if (i > 0) line += ',';
    // Unlike the read form, this reply gives only used,capacity for each configured memory,
    // without the names.
    line += Counts(m.MemoryNamed(m.settings().memories[i]));
  }
  return Info(line);
}
AtReply ReadStorage(GsmModem& m, std::string_view) {
  std::string line = "+CPMS: ";
  for (std::size_t i = 0; i < m.settings().memories.size(); ++i) {
    const std::string& name = m.settings().memories[i];
    line += (i > 0 ? ",\"" : "\"") + name + "\"," + Counts(m.MemoryNamed(name));
  }
  return Info(line);
}
AtReply TestStorage(GsmModem&, std::string_view) {
  return Info("+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")");
}

// ---- messages

AtReply BeginPdu(GsmModem& m, std::string_view args, PduPurpose purpose) {
  // A length outside 1 to kMaxTpduLength gets CMS 304 before the modem is asked; otherwise the
  // modem's reply decides what comes next.
  const auto length = FirstInt(args, 1, kMaxTpduLength);
  if (!length) return CmsErrorReply(kCmsInvalidPduParameter);
  return m.BeginPdu(purpose, *length);
}
AtReply Send(GsmModem& m, std::string_view args) { return BeginPdu(m, args, PduPurpose::kSend); }
AtReply Write(GsmModem& m, std::string_view args) { return BeginPdu(m, args, PduPurpose::kStore); }

// The header line and the PDU line of the message at `index`, which a listing or a read
// also marks as read.
void AppendMessage(std::string_view prefix, int index, StoredMessage& message, bool with_index,
                   std::vector<std::string>& lines) {
  // For example, index 3, status value 1 and TPDU length 24 give "+CMGL: 3,1,,24" in a listing. A
  // read leaves out the index and gives "+CMGR: 1,,24".
  std::string header = std::string(prefix) + (with_index ? std::to_string(index) + "," : "");
  header += std::to_string(static_cast<int>(message.status)) + ",," + std::to_string(message.pdu.tpdu_length);
  lines.push_back(std::move(header));
  lines.push_back(message.pdu.hex);
  // The status changes after the header is built, so this answer still shows the message as
  // unread.
  if (message.status == SmsStatus::kReceivedUnread) message.status = SmsStatus::kReceivedRead;
}

AtReply List(GsmModem& m, int status) {
  // A fault option: when set, an empty memory answers ERROR instead of a bare OK.
  if (m.faults().cmgl_error_when_empty && m.memory().Used() == 0) return ErrorReply();
  std::vector<std::string> lines;
  for (int index : m.memory().Indices()) {
    StoredMessage& message = *m.memory().At(index);
    // kListAll takes every message; any other value must equal the message's status value.
    if (status == kListAll || static_cast<int>(message.status) == status)
      AppendMessage("+CMGL: ", index, message, true, lines);
  }
  return OkReply(std::move(lines));
}
// A plain "AT+CMGL" with no form lists only unread messages.
AtReply ListUnread(GsmModem& m, std::string_view) { return List(m, static_cast<int>(SmsStatus::kReceivedUnread)); }
AtReply ListByStatus(GsmModem& m, std::string_view args) {
  const auto status = FirstInt(args, 0, kListAll);
  return status ? List(m, *status) : CmsErrorReply(kCmsOperationNotAllowed);
}
AtReply TestList(GsmModem&, std::string_view) { return Info("+CMGL: (0-4)"); }

AtReply Read(GsmModem& m, std::string_view args) {
  const auto index = ParseInt(args);
  // An index that does not parse and one that At does not resolve both get CMS 321.
  StoredMessage* message = index ? m.memory().At(*index) : nullptr;
  if (message == nullptr) return CmsErrorReply(kCmsInvalidMemoryIndex);
  std::vector<std::string> lines;
  AppendMessage("+CMGR: ", *index, *message, false, lines);
  return OkReply(std::move(lines));
}

// Which statuses AT+CMGD's delete flag (1 to 4) takes: read; read and sent; read, sent
// and unsent; all. Columns in the order of SmsStatus.
constexpr bool kDeleteFlagTakes[4][4] = {
    {false, true, false, false},
    {false, true, false, true},
    {false, true, true, true},
    {true, true, true, true},
};

AtReply Delete(GsmModem& m, std::string_view args) {
  const auto fields = SplitArgs(args);
  const auto index = ParseInt(fields[0]);
  // With no flag, the flag is 0, which deletes the single message at the index.
  const auto flag = fields.size() > 1 ? ParseInt(fields[1]) : std::optional<int>(0);
  // Three or more fields, or a flag outside 0 to 4, is refused.
  if (fields.size() > 2 || !flag || *flag < 0 || *flag > kListAll) return CmsErrorReply(kCmsOperationNotAllowed);
  if (*flag == 0) {
    // With flag 0 the index must parse and be in range; flags 1 to 4 ignore the index.
    if (!index || !m.memory().InRange(*index)) return CmsErrorReply(kCmsInvalidMemoryIndex);
    m.DeleteMessage(*index);
    return OkReply();
  }
  for (int i : m.memory().Indices())
    if (kDeleteFlagTakes[*flag - 1][static_cast<int>(m.memory().At(i)->status)]) m.DeleteMessage(i);
  return OkReply();
}
AtReply TestDelete(GsmModem& m, std::string_view) {
  std::string indices;
  for (int i : m.memory().Indices()) {
    if (!indices.empty()) indices += ',';
    indices += std::to_string(i);
  }
  // For example, messages at 1 and 4 give "+CMGD: (1,4),(0-4)".
  return Info("+CMGD: (" + indices + "),(0-4)");
}

// Handlers follow the order exec, set, read, test, so "+CMEE" has no exec form and "+CMGS" has
// only set. Lookup is linear and the first match wins.
const AtCommand kCommands[] = {
    // basic commands
    {"E", SetEcho},
    {"I", Identify},
    {"Z", Reset},
    {"&F", Reset},
    {"Q", QuietOff},
    {"V", Verbose},
    {"&C", Accept},
    {"&D", Accept},
    {"&K", Accept},
    {"X", Accept},
    {"L", Accept},
    {"M", Accept},
    {"S", Accept, Accept, Accept},
    // identification
    {"+CGMI", Manufacturer},
    {"+GMI", Manufacturer},
    {"+CGMM", Model},
    {"+GMM", Model},
    {"+CGMR", Revision},
    {"+GMR", Revision},
    {"+CGSN", SerialNumber},
    {"+GSN", SerialNumber},
    {"+CIMI", SubscriberId},
    // device settings
    {"+CMEE", nullptr, SetCmee, ReadCmee, TestCmee},
    {"+CPIN", nullptr, Accept, ReadPin},
    {"+CSCS", nullptr, SetCharset, ReadCharset, TestCharset},
    {"+CFUN", nullptr, Accept, ReadFunctionality},
    // network
    {"+CSQ", SignalQuality, nullptr, nullptr, TestSignalQuality},
    {"+CREG", nullptr, SetCreg, ReadCreg, TestCreg},
    {"+COPS", nullptr, Accept, ReadOperator, TestOperator},
    {"+CBC", Battery},
    {"+CLIP", nullptr, SetClip, ReadClip, TestClip},
    {"+CPBS", nullptr, SetPhonebook, ReadPhonebook, TestPhonebook},
    {"+CPBR", nullptr, Accept, nullptr, TestPhonebookRead},
    // message service
    {"+CMGF", nullptr, SetFormat, ReadFormat, TestFormat},
    {"+CSCA", nullptr, SetServiceCentre, ReadServiceCentre},
    {"+CSMS", nullptr, SetService, ReadService, TestService},
    {"+CNMI", nullptr, Accept, ReadIndications, TestIndications},
    {"+CSDH", nullptr, Accept, ReadHeaders, TestHeaders},
    {"+CPMS", nullptr, SetStorage, ReadStorage, TestStorage},
    {"+CMGS", nullptr, Send},
    {"+CMGW", nullptr, Write},
    {"+CMGL", ListUnread, ListByStatus, nullptr, TestList},
    {"+CMGR", nullptr, Read},
    {"+CMGD", nullptr, Delete, nullptr, TestDelete},
};

AtReply RunCall(GsmModem& modem, const AtCall& call) {
  const auto* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const AtCommand& c) { return c.name == call.name; });
  // An unknown name gets CME 4, which shows as a plain ERROR while cmee is 0.
  if (command == std::end(kCommands)) return CmeErrorReply(kCmeOperationNotSupported);
  // Indexed by the AtForm value, so this order must stay that of the enum: kExec, kSet, kRead,
  // kTest.
  static constexpr Handler AtCommand::*kHandlerOf[] = {&AtCommand::exec, &AtCommand::set,
                                                       &AtCommand::read, &AtCommand::test};
  const Handler handler = command->*kHandlerOf[static_cast<int>(call.form)];
  if (handler != nullptr) return handler(modem, call.args);
  return call.form == AtForm::kTest ? OkReply() : CmeErrorReply(kCmeOperationNotSupported);
}

}  // namespace

AtReply RunGsmCommandLine(GsmModem& modem, std::string_view line) {
  const auto calls = ParseCommandLine(line);
  // A line that does not parse gets a plain ERROR, and no command runs.
  if (!calls) return ErrorReply();
  // Starts as OK, so "AT" with no commands answers a bare OK.
  AtReply combined = OkReply();
  for (const AtCall& call : *calls) {
    AtReply reply = RunCall(modem, call);
    combined.lines.insert(combined.lines.end(), reply.lines.begin(), reply.lines.end());
    // The first non-OK reply ends the line: later calls are not run, the lines gathered so far are
    // kept, and that reply's final code and number become the line's. A prompt counts as non-OK,
    // so "AT+CGMI;+CMGS=20" gives the manufacturer line and then the prompt.
    if (reply.final != AtFinal::kOk) {
      combined.final = reply.final;
      combined.code = reply.code;
      return combined;
    }
  }
  return combined;
}
