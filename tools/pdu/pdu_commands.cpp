/*
 * Carries out the PDU tool's two commands on the shared message types. Encode fills one
 * CSMSMessage from the terminal's text and asks the codec for an SMS-SUBMIT PDU. Decode parses
 * each PDU into its own record and writes them all as one UTF-8 XML list. A record is added even
 * when parsing fails, so the output keeps one MESSAGE per input, in input order.
 */
#include "tools/pdu/pdu_commands.h"

#include <cstdio>
#include <istream>
#include <ostream>

#include "core/pdu_codec.h"
#include "core/sms_list.h"
#include "platform/codepage.h"
#include "platform/exit_codes.h"

int RunEncode(const EncodeOptions& options, std::ostream& out, std::ostream& err) {
  CSMSMessage message;
  message.phone = WideFromTerminal(options.phone);
  message.sms_text = WideFromTerminal(options.text);
  // Without --group, the message keeps its default group fields.
  if (options.group) {
    message.group_id = options.group->id;
    message.group_count = options.group->count;
    message.group_index = options.group->index;
  }
  std::string pdu;
  int tpdu_length = 0;
  std::uint8_t sum = 0;
  if (FAILED(BuildSubmitPdu(message, &pdu, &tpdu_length, &sum))) {
    err << "TelvanePdu: the PDU could not be built\n";
    return kExitFailure;
  }
  char sum_text[3];
  // Two lowercase, zero-padded hex digits; for example, a sum of 9 prints "09", and the buffer
  // holds both digits plus the terminator.
  std::snprintf(sum_text, sizeof sum_text, "%02x", sum);
  out << pdu << ' ' << tpdu_length << ' ' << sum_text << '\n';
  return kExitOk;
}

int RunDecode(const std::vector<std::string>& pdus, std::ostream& out, std::ostream& err) {
  CSMSList list;
  int failed = 0;
  for (const std::string& pdu : pdus) {
    auto message = std::make_unique<CSMSMessage>();
    if (FAILED(ParsePdu(*message, pdu))) ++failed;
    // Added whether or not parsing succeeded, so a failed PDU still appears in the output.
    list.Add(std::move(message));
  }
  std::string document;
  if (FAILED(list.SaveXmlUtf8(&document))) {
    err << "TelvanePdu: the decoded messages could not be written as XML\n";
    return kExitFailure;
  }
  out << document << '\n';
  // The count goes to standard error, so standard output stays one XML document.
  if (failed > 0) err << "TelvanePdu: " << failed << " of " << pdus.size() << " PDUs could not be decoded\n";
  return failed > 0 ? 1 : 0;
}

std::vector<std::string> ReadPduLines(std::istream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Trims blanks, tabs and CR at both ends, so "  0791...C834  \r" gives "0791...C834"; lines
    // with nothing else are skipped.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(first, last - first + 1));
  }
  return lines;
}
