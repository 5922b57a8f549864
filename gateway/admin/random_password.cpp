#include "gateway/admin/random_password.h"

#include <sys/random.h>

#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";

unsigned char RandomByte() {
  unsigned char byte = 0;
  while (::getrandom(&byte, 1, 0) != 1) {
    if (errno != EINTR) throw std::runtime_error("the kernel's random source failed");
  }
  return byte;
}

}  // namespace

std::string GenerateRandomPassword(std::size_t length) {
  // Bytes above the largest multiple of the alphabet's size are drawn again, so that every
  // letter is equally likely.
  constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
  std::string password;
  while (password.size() < length) {
    const unsigned char byte = RandomByte();
    if (byte < kLimit) password += kAlphabet[byte % kAlphabet.size()];
  }
  return password;
}
