/*
 * Reads at most a limit of bytes from the start of a file, records whether more followed, and
 * offers a zero-byte test for binary content.
 */
#include "push/bounded_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"
#include "platform/win_error.h"

HRESULT ReadFileHead(const std::filesystem::path& path, std::size_t limit, FileHead* head) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return HResultFromErrno(errno);
  // One byte beyond the limit is read to tell a file of exactly limit bytes from a longer one.
  // With limit 4, a 5-byte file fills 5, sets truncated and is cut back to 4.
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.Get(), bytes.data() + filled, bytes.size() - filled);
    // A read interrupted by a signal is retried, not reported.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HResultFromErrno(errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  head->truncated = filled > limit;
  bytes.resize(head->truncated ? limit : filled);
  head->bytes = std::move(bytes);
  return S_OK;
}

bool LooksBinary(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }
