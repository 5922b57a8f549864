#include "core/text_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/win_error.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// errno after a failed call, with a general failure for a library that left it unset.
HRESULT LastError() { return HResultFromErrno(errno != 0 ? errno : EIO); }

}  // namespace

HRESULT ReadFileBytes(const std::filesystem::path& path, std::string* out) {
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return LastError();
  std::string bytes;
  char chunk[16384];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  if (std::ferror(file.get())) return LastError();
  *out = std::move(bytes);
  return S_OK;
}

HRESULT WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return LastError();
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return LastError();
  // Closing flushes; a full disk may only show here.
  if (std::fclose(file.release()) != 0) return LastError();
  return S_OK;
}
