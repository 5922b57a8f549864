/*
 * Turns spool files into SpoolMessage values. ReadySpoolFiles lists the finished .sms and .pdu
 * files of a folder in name order, and ReadSpoolFile reads one of them within a size limit. It
 * then either codes the text file into deliver PDUs with the caller's service centre, time and
 * reference, or checks a hex PDU file and puts it in stored form. Nothing here deletes or renames
 * a spool file.
 */
#include "sim/spool_reader.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "sim/pdu_reader.h"

namespace {

constexpr std::uintmax_t kMaxSpoolFileBytes = 64 * 1024;

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  // A file above 64 KiB, or one whose size cannot be taken, is refused before it is opened.
  if (std::filesystem::file_size(path, error) > kMaxSpoolFileBytes || error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string_view TrimLineEnd(std::string_view text) {
  // Removes at most one trailing LF and then one CR, so "text\r\n" becomes "text" while inner line
  // breaks and leading spaces are kept.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // An all-blank input gives an empty view, and the substr below only runs when a non-blank
  // character exists.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<SpoolMessage> ReadTextMessage(std::string_view content, std::string_view service_centre,
                                            const SmsTimestamp& time, std::uint8_t reference) {
  const auto newline = content.find('\n');
  SpoolMessage message;
  // With no newline, substr(0, npos) takes the whole content as the sender and the text stays
  // empty.
  message.sender = std::string(Trim(content.substr(0, newline)));
  if (newline != std::string_view::npos) message.text = std::string(TrimLineEnd(content.substr(newline + 1)));
  auto pdus = BuildDeliverPdus(service_centre, message.sender, message.text, time, reference);
  // Either a failed coding or an empty sender gives nothing; the empty-sender test only runs once
  // BuildDeliverPdus has been called.
  if (!pdus || message.sender.empty()) return std::nullopt;
  message.pdus = std::move(*pdus);
  return message;
}

std::optional<SpoolMessage> ReadPduMessage(std::string_view content) {
  std::string hex(content);
  std::erase_if(hex, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  // The hex is first decoded as carrying a service-centre part. If that fails, it is decoded as a
  // bare TPDU and "00" is put in front, so a kept PDU carries a service-centre field either way.
  auto deliver = DecodeDeliverPdu(hex, true);
  if (!deliver) {
    deliver = DecodeDeliverPdu(hex, false);
    hex.insert(0, "00");
  }
  if (!deliver) return std::nullopt;
  // Upper-cases a to f, so the stored hex is upper case whatever case the file used.
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c; });
  return SpoolMessage{deliver->sender, deliver->text,
                      {StoredPdu{hex, static_cast<int>(deliver->tpdu_octets)}}};
}

}  // namespace

std::vector<std::filesystem::path> ReadySpoolFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A missing folder sets error and leaves the iterator at its end, so the loop does not run and
  // the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // Dot names are skipped as still being written; is_regular_file also skips folders and other
    // entries.
    if (name.starts_with('.') || !entry.is_regular_file(error)) continue;
    if (extension == ".sms" || extension == ".pdu") files.push_back(entry.path());
  }
  // All paths share the folder, so sorting them gives the files in name order.
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<SpoolMessage> ReadSpoolFile(const std::filesystem::path& path,
                                          std::string_view service_centre,
                                          const SmsTimestamp& time, std::uint8_t concat_reference) {
  const auto content = ReadWholeFile(path);
  if (!content) return std::nullopt;
  // Only the .pdu extension selects the hex reader; .sms, the only other extension ReadySpoolFiles
  // lists, goes to the text reader.
  if (path.extension() == ".pdu") return ReadPduMessage(*content);
  return ReadTextMessage(*content, service_centre, time, concat_reference);
}
