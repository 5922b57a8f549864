/*
 * Resolves a port name to a device path. A non-empty registry mapping wins; otherwise a "COMn"
 * name is translated by number; any other name gives an empty path.
 */
#include "agentframe/serial_port_path.h"

#include <strings.h>

#include <charconv>

#include "platform/registry.h"

namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kNativePortPrefix = "/dev/ttyS";

// The number n of a "COMn" name (n >= 1), or 0 when the name has another form.
unsigned ComPortNumber(std::string_view port) {
  // `<=` requires at least one character after "COM", and strncasecmp lets "com3" match.
  if (port.size() <= kComPrefix.size() ||
      ::strncasecmp(port.data(), kComPrefix.data(), kComPrefix.size()) != 0)
    return 0;
  const std::string_view digits = port.substr(kComPrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // A trailing character is rejected, so "COM3x" gives 0. "COM0" also gives 0, the same value as a
  // name of another form.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

}  // namespace

std::string SerialPortPath(std::string_view port) {
  std::string mapped;
  if (!port.empty() &&
      registry::GetString(Hive::LocalMachine, kSerialPortsKey, port, &mapped) == ERROR_SUCCESS &&
      !mapped.empty())
    return mapped;
  const unsigned number = ComPortNumber(port);
  if (number == 0) return {};
  // For example, "COM1" gives /dev/ttyS0 and "COM3" gives /dev/ttyS2.
  return std::string(kNativePortPrefix) + std::to_string(number - 1);
}
