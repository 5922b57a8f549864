/*
 * Turns the run's positional arguments into outgoing messages. Message mode pairs a phone list
 * with the text argument, and file mode pairs it with a message file's text. Batch mode reads
 * either a list document or lines of a phone and a text. BuildMessages checks the argument count,
 * fills the list through ReadMessages, then rejects the run at the first phone that is not a
 * number. Errors travel as UTF-16 texts, with an empty text meaning success.
 */
#include "push/message_source.h"

#include <algorithm>
#include <memory>

#include "core/phone_number.h"
#include "core/result_codes.h"
#include "platform/codepage.h"
#include "platform/result_text.h"
#include "push/bounded_file.h"
#include "push/push_texts.h"

namespace {

// Space is a separator too, so "123 456" gives two phones.
constexpr std::u16string_view kPhoneSeparators = u";, ";
constexpr std::string_view kBatchSeparators = " ;,\t";

std::u16string FileError(std::u16string_view name, std::u16string_view what) {
  return u"File '" + std::u16string(name) + u"' " + std::u16string(what);
}

std::u16string DisplayName(const std::filesystem::path& path) {
  return WideFromTerminal(path.native());
}

// The next read of a batch line: up to and including the line feed, at most one chunk.
std::string_view NextBatchChunk(std::string_view& rest) {
  // The line feed is searched for only within the first chunk. A 2000-byte line without one comes
  // back as chunks of 1022 and 978 bytes, and each is then parsed as a line of its own.
  const std::size_t feed = rest.substr(0, kBatchLineChunk).find('\n');
  const std::size_t length = feed == std::string_view::npos ? std::min(rest.size(), kBatchLineChunk) : feed + 1;
  const std::string_view chunk = rest.substr(0, length);
  rest.remove_prefix(length);
  return chunk;
}

bool IsBlankLine(std::string_view line) {
  // Only CR and LF count: a line of spaces has its separator at position 0 and fails the parse.
  return line.find_first_not_of("\r\n") == std::string_view::npos;
}

std::u16string ResultText(HRESULT code) {
  std::u16string text;
  LookupResultText(code, 0, &text);
  return text;
}

}  // namespace

std::vector<std::u16string> SplitPhones(std::u16string_view phones) {
  std::vector<std::u16string> pieces;
  while (!phones.empty()) {
    const std::size_t end = phones.find_first_of(kPhoneSeparators);
    // end is 0 for a leading or doubled separator, so "1,,2" yields "1" and "2"; npos takes the
    // whole rest.
    if (end != 0) pieces.emplace_back(phones.substr(0, end));
    if (end == std::u16string_view::npos) break;
    phones.remove_prefix(end + 1);
  }
  return pieces;
}

void AddMessages(std::u16string_view phones, std::u16string_view text, CSMSList& list) {
  for (std::u16string& phone : SplitPhones(phones)) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = std::move(phone);
    message->sms_text = std::u16string(text);
    list.Add(std::move(message));
  }
}

std::u16string MessageFileText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // For a CR LF pair the CR is dropped and the LF kept; a lone CR becomes LF.
    const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (crlf) continue;
    text += bytes[i] == '\r' ? '\n' : bytes[i];
  }
  return MultiByteToWide(CP_ACP, text);
}

std::u16string ReadMessageFile(const std::filesystem::path& path, std::u16string* text) {
  const std::u16string name = DisplayName(path);
  FileHead head;
  // A longer file is not refused: only its first kMaxMessageFileBytes bytes become the text.
  if (FAILED(ReadFileHead(path, kMaxMessageFileBytes, &head))) return FileNotOpenedText(name);
  if (LooksBinary(head.bytes)) return FileError(name, u"is not a text file.");
  *text = MessageFileText(head.bytes);
  return {};
}

HRESULT ParseBatchLines(std::string_view bytes, CSMSList& list) {
  while (!bytes.empty()) {
    const std::string_view line = NextBatchChunk(bytes);
    if (IsBlankLine(line)) continue;
    const std::size_t separator = line.find_first_of(kBatchSeparators);
    // A line that starts with a separator or has none ends the parse; messages added before it
    // stay in list.
    if (separator == 0 || separator == std::string_view::npos) return SMS_E_XML;
    auto message = std::make_unique<CSMSMessage>();
    message->phone = MultiByteToWide(CP_ACP, line.substr(0, separator));
    // For the line "555,hi" followed by CR LF, the phone is 555 and the text is hi followed by CR
    // LF.
    message->sms_text = MultiByteToWide(CP_ACP, line.substr(separator + 1));
    list.Add(std::move(message));
  }
  return S_OK;
}

std::u16string ReadBatchFile(const std::filesystem::path& path, CSMSList& list) {
  const std::u16string name = DisplayName(path);
  FileHead head;
  if (const HRESULT hr = ReadFileHead(path, kMaxBatchFileBytes, &head); FAILED(hr)) return ResultText(hr);
  // Unlike a message file, a batch file cut at the limit is refused rather than read in part.
  if (head.truncated) return FileError(name, u"is too large.");
  if (LooksBinary(head.bytes)) return FileError(name, u"is not a text file.");
  if (SUCCEEDED(list.LoadXml(MultiByteToWide(CP_ACP, head.bytes)))) return {};
  // Clear drops whatever a failed document load may have added before the lines are tried.
  list.Clear();
  if (const HRESULT hr = ParseBatchLines(head.bytes, list); FAILED(hr)) return ResultText(hr);
  return {};
}

namespace {

std::u16string ReadMessages(const PushOptions& options, CSMSList& list) {
  switch (options.mode) {
    case PushMode::kMessage:
      // positional[0] is the phone list in message and file mode; positional[1] is the text or the
      // file name.
      AddMessages(WideFromTerminal(options.positional[0]), WideFromTerminal(options.positional[1]), list);
      return {};
    case PushMode::kFile: {
      std::u16string text;
      std::u16string error = ReadMessageFile(options.positional[1], &text);
      if (error.empty()) AddMessages(WideFromTerminal(options.positional[0]), text, list);
      return error;
    }
    case PushMode::kBatch:
      return ReadBatchFile(options.positional[0], list);
    default:
      return {};
  }
}

// The gateway refuses such a request whole; saying so here names the number and sends nothing.
std::u16string FirstInvalidPhone(const CSMSList& list) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (!IsPhoneNumber(list.At(i)->phone)) return InvalidPhoneText(list.At(i)->phone);
  }
  return {};
}

}  // namespace

std::u16string BuildMessages(const PushOptions& options, CSMSList& list) {
  // The count check guards the positional indexing in ReadMessages.
  if (options.positional.size() < PositionalCount(options.mode)) return u"Missing arguments.";
  const std::u16string error = ReadMessages(options, list);
  // Phones are checked only after every message is read, and only when reading succeeded.
  return error.empty() ? FirstInvalidPhone(list) : error;
}
