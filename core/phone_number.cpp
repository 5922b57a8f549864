/*
 * Checks and trims phone numbers, with one template serving both UTF-8 and UTF-16 views.
 */
#include "core/phone_number.h"

namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kPlus = u'+';

// Valid numbers are ASCII, so the check runs alike on UTF-8 bytes and UTF-16 units.
template <typename Char>
std::basic_string_view<Char> Trimmed(std::basic_string_view<Char> phone) {
  const std::size_t first = phone.find_first_not_of(static_cast<Char>(kBlank));
  // An empty or all-blank phone trims to an empty view, which IsNumber rejects.
  if (first == phone.npos) return {};
  return phone.substr(first, phone.find_last_not_of(static_cast<Char>(kBlank)) - first + 1);
}

template <typename Char>
bool IsNumber(std::basic_string_view<Char> phone) {
  phone = Trimmed(phone);
  // The limit applies after trimming and counts the '+', so "+" followed by 16 digits, 17
  // characters, fails.
  if (phone.empty() || phone.size() > kMaxPhoneCharacters) return false;
  if (phone.front() == static_cast<Char>(kPlus)) phone.remove_prefix(1);
  // A lone "+" is empty at this point and is no number.
  if (phone.empty()) return false;
  for (const Char c : phone) {
    if (c < static_cast<Char>('0') || c > static_cast<Char>('9')) return false;
  }
  return true;
}

}  // namespace

bool IsPhoneNumber(std::u16string_view phone) { return IsNumber(phone); }

bool IsPhoneNumber(std::string_view phone) { return IsNumber(phone); }

std::string TrimmedPhone(std::string_view phone) { return std::string(Trimmed(phone)); }
