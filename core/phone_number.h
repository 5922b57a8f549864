// The one rule a destination number must pass before anything queues or sends a message to
// it. A modem takes the number inside a PDU typed after its "> " prompt, where ESC cancels
// the PDU and what follows runs as a command line; only digits are safe there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Most characters of a number, its '+' included, that a PDU's destination address takes:
/// a longer number would reach the network cut short, that is, to somebody else.
inline constexpr std::size_t kMaxPhoneCharacters = 16;

/// Whether `phone` is a number: spaces around it are ignored, then an optional leading '+'
/// and at least one decimal digit, nothing else, kMaxPhoneCharacters at most. The UTF-8 and
/// UTF-16 forms give the same answer.
bool IsPhoneNumber(std::u16string_view phone);
bool IsPhoneNumber(std::string_view phone);

/// `phone` without the spaces around it: the form a number is queued and sent in.
std::string TrimmedPhone(std::string_view phone);
