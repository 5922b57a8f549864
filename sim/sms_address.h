// Addresses inside PDUs (originator, destination, recipient, service centre): a type
// octet and semi-octets swapped in pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint8_t kInternationalType = 0x91;
inline constexpr std::uint8_t kUnknownType = 0x81;

/// Originator/destination form of `phone` ("+" and decimal digits): the length octet
/// (number of digits), the type (0x91 with "+", else 0x81) and the digits. Nothing when
/// `phone` holds anything else or more than 20 digits.
std::optional<std::vector<std::uint8_t>> EncodePartyAddress(std::string_view phone);

/// Service-centre form: the length octet counts the type and digit octets; an empty phone
/// is the single octet 00.
std::optional<std::vector<std::uint8_t>> EncodeServiceCentreAddress(std::string_view phone);

/// The number held by a type octet and its digit octets, `digits` semi-octets long: "+" for
/// type 0x91, the digits, and '*', '#', 'a', 'b', 'c' for the semi-octets above 9.
std::string DecodeAddressDigits(std::uint8_t type, std::span<const std::uint8_t> octets,
                                std::size_t digits);
