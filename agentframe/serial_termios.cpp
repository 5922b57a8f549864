/*
 * Rewrites a termios structure from SerialSettings. The speed and byte size are looked up in
 * tables first, and `line` is only changed once both are found. The control flags this function
 * manages are then cleared and rebuilt on top of raw mode.
 */
#include "agentframe/serial_termios.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct SpeedPair {
  std::uint32_t baud;
  speed_t speed;
};

// Only these exact rates are accepted; for example, 14400 yields E_INVALIDARG.
constexpr SpeedPair kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

struct SizePair {
  std::uint8_t bits;
  tcflag_t flag;
};

constexpr SizePair kByteSizes[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

// The control flags of each parity, indexed by SerialSettings::Parity.
constexpr tcflag_t kParityFlags[] = {
    0,                         // None
    PARENB | PARODD,           // Odd
    PARENB,                    // Even
    PARENB | PARODD | CMSPAR,  // Mark
    PARENB | CMSPAR,           // Space
};

bool WantsHardwareFlow(const SerialSettings& settings) {
  return settings.cts_output_flow || settings.rts == SerialSettings::LineControl::Handshake;
}

}  // namespace

HRESULT ApplySerialSettings(const SerialSettings& settings, termios* line) {
  const auto speed =
      std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                   [&](const SpeedPair& row) { return row.baud == settings.baud_rate; });
  const auto size =
      std::find_if(std::begin(kByteSizes), std::end(kByteSizes),
                   [&](const SizePair& row) { return row.bits == settings.byte_size; });
  // This check comes before cfmakeraw, so a rejected setting leaves `line` as it was read.
  if (speed == std::end(kSpeeds) || size == std::end(kByteSizes)) return E_INVALIDARG;

  ::cfmakeraw(line);
  // Clearing every bit this function may set stops flags left from the port's earlier state from
  // mixing with the new ones.
  line->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  line->c_cflag |= CREAD | CLOCAL | size->flag;
  const tcflag_t parity = kParityFlags[static_cast<int>(settings.parity)];
  line->c_cflag |= parity;
  if (parity != 0 && settings.parity_check) line->c_iflag |= INPCK;
  // termios has only one or two stop bits, so OnePointFive is mapped to two, the same as Two.
  if (settings.stop_bits != SerialSettings::StopBits::One) line->c_cflag |= CSTOPB;
  if (WantsHardwareFlow(settings)) line->c_cflag |= CRTSCTS;
  line->c_cc[VSTART] = static_cast<cc_t>(settings.xon_char);
  line->c_cc[VSTOP] = static_cast<cc_t>(settings.xoff_char);
  // A read returns once at least one byte is there, with no inter-byte timer. Timed waits are done
  // by poll on the non-blocking descriptor.
  line->c_cc[VMIN] = 1;
  line->c_cc[VTIME] = 0;
  ::cfsetispeed(line, speed->speed);
  ::cfsetospeed(line, speed->speed);
  return S_OK;
}
