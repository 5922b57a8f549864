/*
 * Reassembles packets from chunks of any size. Header bytes gather in a fixed buffer until all 33
 * are in, and the decoded DataLength then bounds the payload gathered. Finish checks the sum
 * before handing the packet over. Progress lives in the members, so a chunk that ends mid-header
 * or mid-payload resumes on the next call.
 */
#include "session/packet_reader.h"

#include <algorithm>

ReadStatus PacketReader::Read(std::span<const std::uint8_t>& bytes, Packet& packet) {
  if (error_ != ReadError::kNone) return ReadStatus::kFailed;
  if (header_filled_ < kPacketHeaderSize) {
    TakeHeaderBytes(bytes);
    if (header_filled_ < kPacketHeaderSize) return ReadStatus::kNeedMore;
    header_ = DecodeHeader(header_bytes_);
    // Checked before reserve, which bounds what a header can make the reader allocate.
    if (header_.DataLength > kMaxPartLength) {
      error_ = ReadError::kLengthTooLarge;
      return ReadStatus::kFailed;
    }
    payload_.clear();
    payload_.reserve(header_.DataLength);
  }
  TakePayloadBytes(bytes);
  if (payload_.size() < header_.DataLength) return ReadStatus::kNeedMore;
  return Finish(packet);
}

std::size_t PacketReader::BytesMissing() const {
  if (header_filled_ < kPacketHeaderSize) return kPacketHeaderSize - header_filled_;
  return header_.DataLength - payload_.size();
}

void PacketReader::TakeHeaderBytes(std::span<const std::uint8_t>& bytes) {
  const std::size_t n = std::min(bytes.size(), kPacketHeaderSize - header_filled_);
  // header_filled_ is the write position, so a header arriving as 10 then 23 bytes lands at
  // offsets 0 and 10.
  std::copy_n(bytes.begin(), n, header_bytes_.begin() + static_cast<std::ptrdiff_t>(header_filled_));
  header_filled_ += n;
  bytes = bytes.subspan(n);
}

void PacketReader::TakePayloadBytes(std::span<const std::uint8_t>& bytes) {
  const std::size_t n = std::min(bytes.size(), header_.DataLength - payload_.size());
  payload_.insert(payload_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  bytes = bytes.subspan(n);
}

ReadStatus PacketReader::Finish(Packet& packet) {
  computed_checksum_ = PacketChecksum(header_bytes_, payload_);
  if (computed_checksum_ != header_.Checksum) {
    error_ = ReadError::kChecksumMismatch;
    return ReadStatus::kFailed;
  }
  // Reset only on success; after a mismatch header_ still holds the failed packet's declared
  // Checksum.
  header_filled_ = 0;
  packet.header = header_;
  packet.payload = std::move(payload_);
  payload_ = {};
  return ReadStatus::kPacket;
}
