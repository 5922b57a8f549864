// Incoming messages dropped into a folder: NAME.sms holds the sender's number on its first
// line and the UTF-8 text after it; NAME.pdu holds an SMS-DELIVER PDU in hex, with or
// without its service-centre part. Names starting with '.' are files still being written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pdu_writer.h"

/// What one spool file becomes.
struct SpoolMessage {
  std::string sender;
  std::string text;
  std::vector<StoredPdu> pdus;  // one per part
};

/// The spool files ready to be taken from `folder`, in name order: regular files named
/// *.sms or *.pdu whose name does not start with '.'. Empty when the folder is missing.
std::vector<std::filesystem::path> ReadySpoolFiles(const std::filesystem::path& folder);

/// Reads spool file `path`. A .sms file is coded by BuildDeliverPdus with `service_centre`,
/// `time` and `concat_reference`; a .pdu file is taken as it is (a missing service-centre
/// part becomes 00). Nothing when the file cannot be read or holds no valid message.
std::optional<SpoolMessage> ReadSpoolFile(const std::filesystem::path& path,
                                          std::string_view service_centre,
                                          const SmsTimestamp& time, std::uint8_t concat_reference);
