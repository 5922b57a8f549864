#include "agentframe/serial_device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "agentframe/serial_termios.h"
#include "core/result_codes.h"
#include "platform/win_error.h"

namespace {

struct OpenFailure {
  int error;
  HRESULT code;
};

// Failures with a meaning of their own for a port; every other errno is wrapped.
constexpr OpenFailure kOpenFailures[] = {
    {ENOENT, SMS_E_NOT_CONNECTED},    {ENODEV, SMS_E_NOT_CONNECTED}, {ENXIO, SMS_E_NOT_CONNECTED},
    {EACCES, SMS_E_PORT_ACCESS},      {EPERM, SMS_E_PORT_ACCESS},    {EBUSY, SMS_E_PORT_ACCESS},
    {EWOULDBLOCK, SMS_E_PORT_ACCESS},
};

HRESULT CodeFromOpenError(int error) {
  const auto row = std::find_if(std::begin(kOpenFailures), std::end(kOpenFailures),
                                [&](const OpenFailure& entry) { return entry.error == error; });
  return row != std::end(kOpenFailures) ? row->code : HResultFromErrno(error);
}

void SetModemLine(int fd, int line, bool raised) {
  // Refused on pseudo-terminals and adapters without modem lines: not an error.
  (void)::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line);
}

void ApplyModemLines(int fd, const SerialSettings& settings) {
  using LineControl = SerialSettings::LineControl;
  // termios has no DTR/DSR flow control: a DTR handshake just keeps the line up.
  SetModemLine(fd, TIOCM_DTR, settings.dtr != LineControl::Off);
  // With an RTS handshake the driver drives RTS itself (CRTSCTS).
  if (settings.rts != LineControl::Handshake)
    SetModemLine(fd, TIOCM_RTS, settings.rts == LineControl::On);
}

// Claims the open device and sets it up.
HRESULT PrepareDevice(int fd, const SerialSettings& settings) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
    return CodeFromOpenError(errno);
  termios line{};
  if (::tcgetattr(fd, &line) != 0) return CodeFromOpenError(errno);
  if (const HRESULT applied = ApplySerialSettings(settings, &line); FAILED(applied)) return applied;
  if (::tcflush(fd, TCIOFLUSH) != 0 || ::tcsetattr(fd, TCSANOW, &line) != 0)
    return CodeFromOpenError(errno);
  ApplyModemLines(fd, settings);
  return S_OK;
}

}  // namespace

HRESULT OpenSerialDevice(const std::string& path, const SerialSettings& settings, UniqueFd* fd) {
  UniqueFd device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!device.Valid()) return CodeFromOpenError(errno);
  const HRESULT prepared = PrepareDevice(device.Get(), settings);
  if (FAILED(prepared)) return prepared;
  *fd = std::move(device);
  return S_OK;
}
