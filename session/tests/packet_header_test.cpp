/*
 * Tests the fixed-size packet header codec, its checksum and whole-packet encoding. EncodeHeader
 * writes each field little-endian at a fixed offset, and DecodeHeader reverses it. PacketChecksum
 * sums the header bytes from offset four on plus every payload byte, wrapping at 32 bits.
 * EncodePacket ties these together: it fills DataLength and Checksum from the payload, writes the
 * header and then the payload, and refuses payloads longer than kMaxPartLength. A known-bytes test
 * pins the bare acknowledgement that AckState produces for a data reply.
 */
#include "session/packet_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <functional>
#include <vector>

#include "session/ack_state.h"
#include "session/packet.h"
#include "session/session_commands.h"

namespace {

// If encoding is refused, EXPECT_EQ fails the calling test, and the helper still returns whatever
// EncodePacket left in the vector.
std::vector<std::uint8_t> Wire(const PacketHeader& header, std::vector<std::uint8_t> payload = {}) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(EncodePacket(header, payload, bytes), S_OK);
  return bytes;
}

TEST(PacketHeaderTest, BareAckOfRecvReplyMatchesTheKnownBytes) {
  AckState acks;
  PacketHeader reply;
  reply.ThreadID = kDataThreadID;
  reply.CommandClass = CLASS_DATA;
  reply.Command = SMS_RECV;
  // OnReceived reports that this data reply needs acknowledging; TakeBareAck then builds the
  // header-only packet compared below.
  ASSERT_TRUE(acks.OnReceived(reply));

  // The checksum byte 0x91 is the sum of the non-zero bytes from offset four on: 0x01 + 0x02 +
  // 0x02 + 0x02 + 0x8A. Offsets 4 to 20 stay zero.
  std::vector<std::uint8_t> expected = {0x91, 0x00, 0x00, 0x00};
  expected.resize(21, 0x00);
  // These twelve bytes fill offsets 21 to 32, completing the 33-byte header.
  expected.insert(expected.end(), {0x01, 0x02, 0x00, 0x02, 0x02, 0x8A, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Wire(acks.TakeBareAck()), expected);
}

// One field set to a value whose bytes are all distinct and non-zero, and where it must land.
struct FieldCase {
  // Printed on failure and used as the generated test name.
  const char* name;
  // Sets the single field under test on an otherwise default header.
  std::function<void(PacketHeader&)> set;
  std::size_t offset;
  // The field's expected bytes, lowest first, starting at offset.
  std::vector<std::uint8_t> bytes;
};

// Lets gtest print a failing case by its name instead of dumping the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class HeaderFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Each field is set alone to distinct non-zero bytes, so a wrong offset, width or byte order shows
// up against an otherwise zero header; decoding must then return the same header.
TEST_P(HeaderFieldTest, FieldLandsAtItsOffsetLittleEndianAndReadsBack) {
  PacketHeader header;
  GetParam().set(header);
  std::array<std::uint8_t, kPacketHeaderSize> bytes{};
  EncodeHeader(header, bytes);

  std::array<std::uint8_t, kPacketHeaderSize> expected{};
  std::ranges::copy(GetParam().bytes, expected.begin() + static_cast<std::ptrdiff_t>(GetParam().offset));
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(DecodeHeader(bytes), header);
}

// The offsets run from 0 to 33 without gaps, so the fields are packed with no padding between
// them.
INSTANTIATE_TEST_SUITE_P(
    AllFields, HeaderFieldTest,
    ::testing::Values(
        FieldCase{"Checksum", [](PacketHeader& h) { h.Checksum = 0x04030201; }, 0, {1, 2, 3, 4}},
        FieldCase{"ThreadID", [](PacketHeader& h) { h.ThreadID = 0x08070605; }, 4, {5, 6, 7, 8}},
        FieldCase{"DestinationThreadID", [](PacketHeader& h) { h.DestinationThreadID = 0x0C0B0A09; }, 8, {9, 10, 11, 12}},
        FieldCase{"TransactionNO", [](PacketHeader& h) { h.TransactionNO = 0x100F0E0D; }, 12, {13, 14, 15, 16}},
        FieldCase{"FinalReply", [](PacketHeader& h) { h.FinalReply = 0x11; }, 16, {0x11}},
        FieldCase{"ConnectionNO", [](PacketHeader& h) { h.ConnectionNO = 0x1312; }, 17, {0x12, 0x13}},
        FieldCase{"Reserved", [](PacketHeader& h) { h.Reserved = 0x1514; }, 19, {0x14, 0x15}},
        FieldCase{"CommandClass", [](PacketHeader& h) { h.CommandClass = 0x16; }, 21, {0x16}},
        FieldCase{"Command", [](PacketHeader& h) { h.Command = 0x1817; }, 22, {0x17, 0x18}},
        FieldCase{"AckClass", [](PacketHeader& h) { h.AckClass = 0x19; }, 24, {0x19}},
        FieldCase{"AckCommand", [](PacketHeader& h) { h.AckCommand = 0x1B1A; }, 25, {0x1A, 0x1B}},
        FieldCase{"PartsLeft", [](PacketHeader& h) { h.PartsLeft = 0x1D1C; }, 27, {0x1C, 0x1D}},
        FieldCase{"DataLength", [](PacketHeader& h) { h.DataLength = 0x21201F1E; }, 29, {0x1E, 0x1F, 0x20, 0x21}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PacketHeaderTest, ChecksumCoversHeaderFromOffsetFourAndEveryPayloadByte) {
  PacketHeader header;
  header.Checksum = 0xFFFFFFFF;  // the field itself never counts
  header.CommandClass = CLASS_DATA;
  header.Command = SMS_SEND;  // 0x04 + 0x8A
  header.DataLength = 3;
  std::array<std::uint8_t, kPacketHeaderSize> bytes{};
  EncodeHeader(header, bytes);
  const std::vector<std::uint8_t> payload = {0xFF, 0xFF, 0x01};
  // With the checksum field excluded, the sum is CommandClass 2, the two Command bytes and
  // DataLength 3: 2 + 4 + 138 + 3 = 147. The payload adds 255 + 255 + 1, giving 658.
  EXPECT_EQ(PacketChecksum(bytes, {}), 2u + 0x04 + 0x8A + 3);
  EXPECT_EQ(PacketChecksum(bytes, payload), 2u + 0x04 + 0x8A + 3 + 0xFF + 0xFF + 1);
}

TEST(PacketHeaderTest, ChecksumWrapsAsUnsigned32Bits) {
  std::array<std::uint8_t, kPacketHeaderSize> bytes{};
  // 0xFFFFFFFF + 2 wraps around to 1.
  EXPECT_EQ(AddToChecksum(0xFFFFFFFF, std::vector<std::uint8_t>{2}), 1u);
  EXPECT_EQ(PacketChecksum(bytes, {}), 0u);
}

TEST(PacketTest, EncodedPacketCarriesItsLengthChecksumAndPayload) {
  PacketHeader header;
  header.CommandClass = CLASS_DATA;
  header.Command = SMS_RECV;
  header.DataLength = 999;  // replaced by the payload's size
  const std::vector<std::uint8_t> payload = {0x10, 0x20};
  const auto bytes = Wire(header, payload);
  ASSERT_EQ(bytes.size(), kPacketHeaderSize + 2);
  const PacketHeader decoded = DecodeHeader(ConstHeaderBytes(bytes.data(), kPacketHeaderSize));
  EXPECT_EQ(decoded.DataLength, 2u);
  // The checksum is taken after DataLength becomes 2, so it counts that 2 as well as both payload
  // bytes.
  EXPECT_EQ(decoded.Checksum, 2u + 0x02 + 0x8A + 2 + 0x10 + 0x20);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + kPacketHeaderSize, bytes.end()), payload);
}

TEST(PacketTest, OnePacketCarriesAtMost8191Bytes) {
  // The preset byte shows that on success the output is replaced, not appended to.
  std::vector<std::uint8_t> out = {7};
  EXPECT_EQ(EncodePacket({}, std::vector<std::uint8_t>(kMaxPartLength), out), S_OK);
  EXPECT_EQ(out.size(), kPacketHeaderSize + kMaxPartLength);
  // On refusal the output vector must keep its old contents.
  std::vector<std::uint8_t> untouched = {7};
  EXPECT_EQ(EncodePacket({}, std::vector<std::uint8_t>(kMaxPartLength + 1), untouched), E_INVALIDARG);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>{7});
}

}  // namespace
