// Command classes, command codes, thread numbers and versions of the session protocol.
#pragma once

#include <cstdint>

// Command classes (the header's CommandClass and AckClass).
inline constexpr std::uint8_t CLASS_KERNEL = 1;
inline constexpr std::uint8_t CLASS_DATA = 2;

// Kernel commands (class 1).
inline constexpr std::uint16_t CMD_START = 1;          // client introduces itself
inline constexpr std::uint16_t CMD_ACK = 2;            // bare acknowledgement
inline constexpr std::uint16_t CMD_CONNECTION_NO = 4;  // service hands out the connection number
inline constexpr std::uint16_t CMD_REPLY = 5;          // reply to a tracked request
inline constexpr std::uint16_t CMD_SIGNAL = 6;         // acknowledged, otherwise ignored
inline constexpr std::uint16_t CMD_DISCONNECT = 7;     // local only: closes the connection

// Data commands (class 2); a reply carries the code of its request.
inline constexpr std::uint16_t SMS_ERROR = 0x8A01;
inline constexpr std::uint16_t SMS_RECV = 0x8A02;
inline constexpr std::uint16_t SMS_RECV_CONFIRM = 0x8A03;
inline constexpr std::uint16_t SMS_SEND = 0x8A04;
inline constexpr std::uint16_t SMS_SEND_STAT = 0x8A05;
inline constexpr std::uint16_t SMS_SEND_CONFIRM = 0x8A06;

/// The service thread every data command is addressed to.
inline constexpr std::uint32_t kDataThreadID = 5;

/// Protocol (kernel) version carried in the start block and in CMD_CONNECTION_NO.
inline constexpr std::uint8_t kProtocolVersionMajor = 2;
inline constexpr std::uint8_t kProtocolVersionMinor = 1;

/// The service's default TCP port.
inline constexpr std::uint16_t kDefaultServicePort = 20002;
