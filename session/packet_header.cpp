/*
 * Converts a packet header to and from its 33 little-endian wire bytes, and builds the wrapping
 * byte sum that checks a packet.
 */
#include "session/packet_header.h"

#include <numeric>

#include "session/le_bytes.h"

void EncodeHeader(const PacketHeader& header, HeaderBytes out) {
  LeWriter w(out);
  // The widths 4+4+4+4+1+2+2+1+2+1+2+2+4 add to 33, and DecodeHeader must read the same fields in
  // the same order.
  w.U32(header.Checksum);
  w.U32(header.ThreadID);
  w.U32(header.DestinationThreadID);
  w.U32(header.TransactionNO);
  w.U8(header.FinalReply);
  w.U16(header.ConnectionNO);
  w.U16(header.Reserved);
  w.U8(header.CommandClass);
  w.U16(header.Command);
  w.U8(header.AckClass);
  w.U16(header.AckCommand);
  w.U16(header.PartsLeft);
  w.U32(header.DataLength);
}

PacketHeader DecodeHeader(ConstHeaderBytes in) {
  LeReader r(in);
  PacketHeader header;
  header.Checksum = r.U32();
  header.ThreadID = r.U32();
  header.DestinationThreadID = r.U32();
  header.TransactionNO = r.U32();
  header.FinalReply = r.U8();
  header.ConnectionNO = r.U16();
  header.Reserved = r.U16();
  header.CommandClass = r.U8();
  header.Command = r.U16();
  header.AckClass = r.U8();
  header.AckCommand = r.U16();
  header.PartsLeft = r.U16();
  header.DataLength = r.U32();
  return header;
}

// The lambda adds in 32 unsigned bits, so the sum wraps: 0xFFFFFFFF plus a byte 2 gives 1.
std::uint32_t AddToChecksum(std::uint32_t sum, std::span<const std::uint8_t> bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), sum,
                         [](std::uint32_t total, std::uint8_t b) { return total + b; });
}

std::uint32_t PacketChecksum(ConstHeaderBytes header, std::span<const std::uint8_t> payload) {
  // Starting at kChecksumStart leaves the Checksum field out, so the result does not depend on
  // whatever value that field holds.
  return AddToChecksum(AddToChecksum(0, header.subspan(kChecksumStart)), payload);
}
