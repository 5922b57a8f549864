// The serial line settings a link applies when it opens a port. An agent adjusts them
// before the port opens; the link maps them onto termios.
#pragma once

#include <cstdint>

struct SerialSettings {
  enum class Parity { None, Odd, Even, Mark, Space };
  enum class StopBits { One, OnePointFive, Two };
  enum class LineControl { Off, On, Handshake };  // DTR or RTS

  std::uint32_t baud_rate = 9600;
  std::uint8_t byte_size = 8;
  Parity parity = Parity::None;
  StopBits stop_bits = StopBits::One;
  bool binary = true;
  bool parity_check = true;
  bool cts_output_flow = false;  // hold output while CTS is off
  LineControl dtr = LineControl::On;
  LineControl rts = LineControl::Off;
  bool tx_continue_on_xoff = true;
  bool error_char_replace = true;
  bool null_strip = true;
  bool abort_on_error = false;
  std::uint16_t xon_limit = 4096;
  std::uint16_t xoff_limit = 1024;
  char xon_char = 0x11;
  char xoff_char = 0x13;
  char error_char = 0;
  char eof_char = 0;
  char event_char = 0;
};
