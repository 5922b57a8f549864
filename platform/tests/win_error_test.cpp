/*
 * Checks that errno and resolver codes map to the documented Windows numbers, and that HRESULTs
 * wrap those numbers.
 */
#include "platform/win_error.h"

#include <errno.h>
#include <netdb.h>

#include <gtest/gtest.h>

namespace {

// EDOM and -1 have no counterpart, so both fall back to ERROR_GEN_FAILURE.
TEST(WinError, ErrnoValuesMapToDocumentedNumbers) {
  const std::pair<int, DWORD> cases[] = {
      {0, 0},           {ENOENT, 2},          {ENOTDIR, 3},        {EMFILE, 4},
      {EACCES, 5},      {EPERM, 5},           {EBADF, 6},          {ENOMEM, 8},
      {EROFS, 19},      {EBUSY, 32},          {ETXTBSY, 32},       {EEXIST, 80},
      {EINVAL, 87},     {EPIPE, 109},         {ENOSPC, 112},       {ENOTEMPTY, 145},
      {ENAMETOOLONG, 206}, {EIO, 1117},       {EINTR, 10004},      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051}, {ECONNABORTED, 10053},
      {ECONNRESET, 10054}, {ENOTCONN, 10057}, {ETIMEDOUT, 10060}, {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065}, {EDOM, ERROR_GEN_FAILURE}, {-1, ERROR_GEN_FAILURE},
  };
  for (const auto& [err, expected] : cases) EXPECT_EQ(WinErrorFromErrno(err), expected) << err;
}

// The wrapped form is 0x80070000 plus the number. EACCES maps to 5, giving 0x80070005.
// ECONNREFUSED maps to 10061 (0x274D), giving 0x8007274D.
TEST(WinError, HResultWrapsTheNumber) {
  EXPECT_EQ(HResultFromErrno(0), S_OK);
  EXPECT_EQ(HResultFromErrno(EACCES), MakeHResult(0x80070005));
  EXPECT_EQ(HResultFromErrno(ECONNREFUSED), MakeHResult(0x8007274D));
  EXPECT_EQ(HResultFromErrno(ENOMEM), HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
}

// EAI_NODATA maps to the same 11001 as EAI_NONAME, not to 11004.
TEST(WinError, ResolverFailures) {
  const std::pair<int, DWORD> cases[] = {
      {0, 0},
      {EAI_NONAME, 11001},
      {EAI_NODATA, 11001},
      {EAI_AGAIN, 11002},
      {EAI_FAIL, 11003},
      {EAI_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
      {EAI_OVERFLOW, ERROR_GEN_FAILURE},
  };
  for (const auto& [gai, expected] : cases) EXPECT_EQ(WinErrorFromAddrInfo(gai), expected) << gai;
  // EAI_SYSTEM takes its number from errno, so errno is set just before the call.
  errno = ECONNREFUSED;
  EXPECT_EQ(WinErrorFromAddrInfo(EAI_SYSTEM), WSAECONNREFUSED);
}

}  // namespace
