/*
 * ApplySerialSettings writes a SerialSettings value into a termios structure: speed, data bits,
 * parity, stop bits, RTS/CTS flow and raw mode. It returns E_INVALIDARG for a speed or byte size
 * the line cannot take.
 */
#include "agentframe/serial_termios.h"

#include <gtest/gtest.h>

namespace {

using Parity = SerialSettings::Parity;

// These are the cflag bits that carry framing. Every case compares exactly this subset.
constexpr tcflag_t kFramingFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

TEST(SerialTermios, FramingFollowsTheSettings) {
  struct Case {
    std::uint8_t bits;
    Parity parity;
    SerialSettings::StopBits stop;
    bool cts_flow;
    tcflag_t cflag;
    tcflag_t iflag;  // INPCK only
  };
  // Mark parity uses PARENB|PARODD|CMSPAR and Space uses PARENB|CMSPAR. One-and-a-half stop bits
  // map to CSTOPB, because termios has no such setting.
  const Case cases[] = {
      {8, Parity::None, SerialSettings::StopBits::One, false, CS8, 0},
      {7, Parity::Even, SerialSettings::StopBits::One, false, CS7 | PARENB, INPCK},
      {7, Parity::Odd, SerialSettings::StopBits::Two, false, CS7 | PARENB | PARODD | CSTOPB, INPCK},
      {8, Parity::Mark, SerialSettings::StopBits::OnePointFive, false,
       CS8 | PARENB | PARODD | CMSPAR | CSTOPB, INPCK},
      {5, Parity::Space, SerialSettings::StopBits::One, true, CS5 | PARENB | CMSPAR | CRTSCTS,
       INPCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int{c.bits} << " bits, parity " << static_cast<int>(c.parity));
    SerialSettings settings;
    settings.byte_size = c.bits;
    settings.parity = c.parity;
    settings.stop_bits = c.stop;
    settings.cts_output_flow = c.cts_flow;
    termios line{};
    // Every framing bit is preset, so the check proves the unwanted ones are cleared, not merely
    // left unset.
    line.c_cflag = kFramingFlags;  // whatever the port had before must go
    line.c_lflag = ICANON | ECHO;
    ASSERT_EQ(ApplySerialSettings(settings, &line), S_OK);
    EXPECT_EQ(line.c_cflag & kFramingFlags, c.cflag);
    // Receiving is enabled and modem-status lines are ignored whatever the settings.
    EXPECT_EQ(line.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    EXPECT_EQ(line.c_iflag & INPCK, c.iflag);
    // Canonical input and echo are always switched off for a raw line.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), tcflag_t{0});
  }
}

TEST(SerialTermios, SpeedRtsHandshakeAndUncheckedParity) {
  SerialSettings settings;
  settings.baud_rate = 115200;
  // RTS handshake also turns on CRTSCTS, just like CTS output flow.
  settings.rts = SerialSettings::LineControl::Handshake;
  settings.parity = Parity::Even;
  // When parity_check is off, parity is still generated but INPCK stays clear.
  settings.parity_check = false;
  termios line{};
  ASSERT_EQ(ApplySerialSettings(settings, &line), S_OK);
  EXPECT_EQ(::cfgetispeed(&line), speed_t{B115200});
  EXPECT_EQ(::cfgetospeed(&line), speed_t{B115200});
  EXPECT_EQ(line.c_cflag & CRTSCTS, tcflag_t{CRTSCTS});
  EXPECT_EQ(line.c_iflag & INPCK, tcflag_t{0});
}

TEST(SerialTermios, RefusesWhatTheLineCannotTake) {
  SerialSettings bad_speed;
  // 12345 has no matching termios speed constant, and a byte size of 9 is beyond CS8.
  bad_speed.baud_rate = 12345;
  SerialSettings bad_size;
  bad_size.byte_size = 9;
  for (const SerialSettings& settings : {bad_speed, bad_size}) {
    termios line{};
    EXPECT_EQ(ApplySerialSettings(settings, &line), E_INVALIDARG);
  }
}

}  // namespace
