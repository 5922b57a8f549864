#include "agentframe/link_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "platform/codepage.h"
#include "platform/result_text.h"
#include "platform/unique_fd.h"

namespace {

// Both locks exist from their first use on and serialise the writes of every link.
std::mutex& LineLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& RawLock() {
  static std::mutex lock;
  return lock;
}

// Device conversations hold numbers and texts, so others on the machine may not read them.
constexpr mode_t kLogMode = 0640;

// Appends a line break and `bytes` in one write, so that other processes appending to the
// same file do not split the entry. The log folder may be writable by others: a symbolic
// link planted at the log's name would make the agent write wherever it points, so the log
// is skipped instead.
void AppendEntry(const std::filesystem::path& file, std::string_view bytes) {
  const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLogMode));
  if (!fd.Valid()) return;
  std::string entry;
  entry.reserve(bytes.size() + 1);
  entry += '\n';
  entry += bytes;
  std::string_view rest = entry;
  while (!rest.empty()) {
    const ssize_t put = ::write(fd.Get(), rest.data(), rest.size());
    if (put <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

unsigned LogThreadNumber() { return static_cast<unsigned>(::gettid()); }

std::string FormatLogTimestamp(unsigned thread, const SYSTEMTIME& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%06u %02u.%02u.%04u %02u:%02u:%02u ", thread,
                unsigned{time.wDay}, unsigned{time.wMonth}, unsigned{time.wYear},
                unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond});
  return text;
}

std::string FormatResultSuffix(HRESULT code) {
  constexpr HRESULT kNoCode = -1;
  if (code >= 0 || code == kNoCode) return {};
  const auto bits = static_cast<std::uint32_t>(code);
  std::u16string text;
  char head[32];
  // A code no table knows still has a text, its hexadecimal form; only a lookup that could not
  // run at all leaves the decimal number.
  if (FAILED(LookupResultText(code, 0, &text))) {
    std::snprintf(head, sizeof head, " - %" PRIu32, bits);
    return head;
  }
  std::snprintf(head, sizeof head, " - %" PRIX32 " ", bits);
  return head + WideToMultiByte(CP_ACP, text);
}

void AppendLogLine(const std::filesystem::path& file, std::string_view text) {
  const std::lock_guard hold(LineLock());
  AppendEntry(file, text);
}

void AppendLogRaw(const std::filesystem::path& file, std::span<const char> bytes) {
  const std::lock_guard hold(RawLock());
  AppendEntry(file, std::string_view(bytes.data(), bytes.size()));
}
