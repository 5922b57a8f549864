// Octet-level tools for the simulator's PDU reader and writer: hexadecimal text, a bounded
// cursor, and septet packing (little-endian, 3GPP TS 23.040).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The octets of hexadecimal `text` (either case), or nothing when it holds an odd number of
/// digits or any other character.
std::optional<std::vector<std::uint8_t>> OctetsFromHex(std::string_view text);

/// `octets` as upper-case hexadecimal text.
std::string HexFromOctets(std::span<const std::uint8_t> octets);

/// Reads octets front to back and never past the end: a read that would fails and leaves
/// the cursor in the failed state, so a run of reads can be checked once at the end.
class OctetCursor {
 public:
  explicit OctetCursor(std::span<const std::uint8_t> octets) : octets_(octets) {}

  /// The next octet, 0 once the cursor has failed.
  std::uint8_t Next();

  /// The next `count` octets, empty once the cursor has failed.
  std::span<const std::uint8_t> Take(std::size_t count);

  /// Whether every read so far was within the octets.
  bool ok() const { return ok_; }

  /// Octets not yet read.
  std::size_t Remaining() const { return ok_ ? octets_.size() - position_ : 0; }

 private:
  std::span<const std::uint8_t> octets_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

/// The first `count` septets packed in `octets` (fewer when the octets run out).
std::vector<std::uint8_t> UnpackSeptets(std::span<const std::uint8_t> octets, std::size_t count);

/// Packs user data bit by bit: header octets, fill bits to the next septet boundary, then
/// septets.
class SeptetPacker {
 public:
  /// Appends eight bits.
  void PutOctet(std::uint8_t octet) { PutBits(octet, 8); }
  /// Appends seven bits.
  void PutSeptet(std::uint8_t septet) { PutBits(septet, 7); }
  /// Appends fill bits up to the next septet boundary.
  void AlignToSeptet();
  /// Septets written, counting the header and fill (the user-data length).
  std::size_t Septets() const { return (bits_ + 6) / 7; }
  const std::vector<std::uint8_t>& Octets() const { return octets_; }

 private:
  void PutBits(unsigned value, unsigned count);

  std::vector<std::uint8_t> octets_;
  std::size_t bits_ = 0;
};
