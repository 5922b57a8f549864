// Where a serial port name ("COM3") lives on this system.
#pragma once

#include <string>
#include <string_view>

/// The machine registry key whose values map port names to device paths
/// ("COM3"="/dev/ttyUSB0").
inline constexpr std::string_view kSerialPortsKey = "Software\\ZERODOR\\TELVANE.3\\Ports";

/// The device path of serial port `port`: the value named like the port under
/// kSerialPortsKey when present and not empty; otherwise "COMn" (any case, n >= 1) is
/// /dev/ttyS(n-1). Empty for any other name.
std::string SerialPortPath(std::string_view port);
