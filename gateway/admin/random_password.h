// Passwords the gateway makes up for accounts nobody gave one to.
#pragma once

#include <cstddef>
#include <string>

/// A password of `length` letters and digits from the kernel's random source, without the
/// look-alikes 0/O and 1/l/I so that it can be copied from a screen by hand.
std::string GenerateRandomPassword(std::size_t length = 16);
