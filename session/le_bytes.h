// Sequential little-endian writing and reading of fixed-size records in byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// Writes integers little-endian one after another into a buffer the caller has sized;
/// writing past its end is a programming error.
class LeWriter {
 public:
  explicit LeWriter(std::span<std::uint8_t> out) : out_(out) {}

  /// Writes the low `size` bytes of `value`, lowest first.
  void Put(std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out_[position_++] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  void U8(std::uint8_t value) { Put(value, 1); }
  void U16(std::uint16_t value) { Put(value, 2); }
  void U32(std::uint32_t value) { Put(value, 4); }

  /// The bytes not yet written, for fields copied in place; Skip moves past them.
  std::span<std::uint8_t> Rest() const { return out_.subspan(position_); }
  void Skip(std::size_t size) { position_ += size; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t position_ = 0;
};

/// Reads integers little-endian one after another from a buffer of known size; reading past
/// its end is a programming error.
class LeReader {
 public:
  explicit LeReader(std::span<const std::uint8_t> in) : in_(in) {}

  /// Reads `size` bytes, lowest first.
  std::uint64_t Get(std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{in_[position_++]} << (8 * i);
    return value;
  }
  std::uint8_t U8() { return static_cast<std::uint8_t>(Get(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }

  /// The next `size` bytes, which are then skipped.
  std::span<const std::uint8_t> Take(std::size_t size) {
    auto field = in_.subspan(position_, size);
    position_ += size;
    return field;
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t position_ = 0;
};
