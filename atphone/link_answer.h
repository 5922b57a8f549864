// The last answer of a link as bytes. The link keeps its answer zero-terminated, so a
// device that sends NUL bytes would hide everything after them from a text search; the
// buffer is zeroed before every receive, so the answer ends at its last non-zero byte.
#pragma once

#include <string_view>

#include "agentframe/sms_link.h"

/// The link's last answer up to its last non-zero byte, NUL bytes inside included.
inline std::string_view WholeAnswer(const CSMSLink& link) {
  std::string_view buffer(link.Answer(), CSMSLink::kAnswerSize);
  const std::size_t last = buffer.find_last_not_of('\0');
  return last == std::string_view::npos ? std::string_view{} : buffer.substr(0, last + 1);
}
