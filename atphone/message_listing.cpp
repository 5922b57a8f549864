#include "atphone/message_listing.h"

#include <charconv>
#include <optional>

#include "core/pdu_codec.h"
#include "core/result_codes.h"

namespace {

constexpr std::string_view kListingLine = "+CMGL: ";

/// The non-empty lines of `text`, split at CR and LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// The storage index at the start of `fields` (the text after "+CMGL: "): a decimal
/// integer, optionally preceded by blanks and a sign. Nothing when there is none.
std::optional<LONG> StorageIndex(std::string_view fields) {
  const std::size_t start = fields.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  fields.remove_prefix(start);
  if (fields.starts_with('+')) fields.remove_prefix(1);
  LONG index = 0;
  const auto [end, error] = std::from_chars(fields.data(), fields.data() + fields.size(), index);
  if (error != std::errc{}) return std::nullopt;
  return index;
}

/// The record of one listed message from its "+CMGL: " fields and its PDU line.
std::unique_ptr<CSMSMessage> ListedRecord(std::string_view fields, std::string_view pdu, LONG module) {
  auto record = std::make_unique<CSMSMessage>();
  ParsePdu(*record, pdu);  // a failure is kept in the record's errcode
  record->module = module;
  const std::optional<LONG> index = StorageIndex(fields);
  if (index)
    record->module_index = *index;
  else
    record->errcode = SMS_S_UNDECODED;
  return record;
}

}  // namespace

std::vector<std::unique_ptr<CSMSMessage>> ParseMessageListing(std::string_view answer, LONG module) {
  const std::vector<std::string_view> lines = SplitLines(answer);
  std::vector<std::unique_ptr<CSMSMessage>> records;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with(kListingLine)) continue;
    const std::string_view fields = lines[i].substr(kListingLine.size());
    const std::string_view pdu = i + 1 < lines.size() ? lines[i + 1] : std::string_view{};
    records.push_back(ListedRecord(fields, pdu, module));
    ++i;  // the PDU line is used up, whatever it held
  }
  return records;
}
