/*
 * Tests the streaming readers that cut packets out of input arriving in arbitrary chunks.
 * PacketReader consumes bytes from the front of the span it is given: first exactly the header,
 * then the declared payload. It stops after one packet so the following bytes stay for the next
 * call, and it fails on an oversized length or a checksum mismatch. MessageReader sits on top of
 * it and reports every packet as it arrives. It attaches a complete message when a kernel packet
 * arrives or when the last data part joins the earlier ones. The tests check that every chunking
 * gives the same events and that the payload and part-count caps stop unbounded collection.
 */
#include "session/message_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "session/ack_state.h"
#include "session/connection_number.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encoding fills in DataLength and the checksum, so hand-built packets need neither.
Bytes Wire(const Packet& packet) {
  Bytes bytes;
  EXPECT_EQ(EncodePacket(packet.header, packet.payload, bytes), S_OK);
  return bytes;
}

void Append(Bytes& stream, const Bytes& more) { stream.insert(stream.end(), more.begin(), more.end()); }

PacketHeader Header(std::uint8_t command_class, std::uint16_t command) {
  PacketHeader header;
  header.CommandClass = command_class;
  header.Command = command;
  return header;
}

// A connection number, a bare acknowledgement, a three-part data reply and an empty data reply.
Bytes ExampleStream() {
  Bytes stream;
  const auto number = EncodeConnectionNo({0x01020304, 2, 1});
  // The connection-number payload is six bytes: the number, little-endian, then the two version
  // bytes.
  Append(stream, Wire({Header(CLASS_KERNEL, CMD_CONNECTION_NO), Bytes(number.begin(), number.end())}));
  Append(stream, Wire({Header(CLASS_KERNEL, CMD_ACK), {}}));
  // 2 * 8191 + 100 bytes force three parts, two full and one of 100 bytes. The i * 7 pattern makes
  // misplaced bytes visible.
  Bytes long_payload(2 * kMaxPartLength + 100);
  for (std::size_t i = 0; i < long_payload.size(); ++i) long_payload[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<Packet> parts;
  EXPECT_EQ(SplitPayload(Header(CLASS_DATA, SMS_SEND_STAT), long_payload, parts), S_OK);
  for (const Packet& part : parts) Append(stream, Wire(part));
  Append(stream, Wire({Header(CLASS_DATA, SMS_RECV), {}}));
  return stream;
}

// What a reader made of a stream, in a form that compares whole.
struct Event {
  // The packet header exactly as read, before any joining.
  PacketHeader header;
  // True when a single or joined message came with this packet.
  bool has_message;
  // Copy of the delivered message's header, default when there is none.
  PacketHeader message_header;
  // Copy of the delivered message's payload, empty when there is none.
  Bytes message_payload;
  friend bool operator==(const Event&, const Event&) = default;
};

// Feeds `stream` in chunks of `chunk` bytes (0 = all at once) and records every packet.
std::vector<Event> ReadInChunks(const Bytes& stream, std::size_t chunk, ReadStatus& last) {
  // A fresh reader for each call, so every chunking starts from the same state.
  MessageReader reader;
  std::vector<Event> events;
  last = ReadStatus::kNeedMore;
  // Reading stops at the first failure. Otherwise last ends up holding the status of the final
  // Read, which is kNeedMore once the stream is used up.
  for (std::size_t at = 0; at < stream.size() && last != ReadStatus::kFailed;) {
    // A chunk of 0 means the whole stream at once; the final chunk is cut down to what remains.
    const std::size_t n = chunk == 0 ? stream.size() : std::min(chunk, stream.size() - at);
    std::span<const std::uint8_t> bytes(stream.data() + at, n);
    at += n;
    ReceivedPacket received;
    // Read removes the bytes it consumes from the front of the span, so this loop drains every
    // packet that is complete within the chunk before the next chunk is fetched.
    while ((last = reader.Read(bytes, received)) == ReadStatus::kPacket) {
      // Binding a const reference to the temporary Packet{} extends its life through this
      // iteration and gives empty fields when no message came.
      const Packet& m = received.message ? *received.message : Packet{};
      events.push_back({received.header, received.message.has_value(), m.header, m.payload});
    }
  }
  return events;
}

TEST(MessageReaderTest, EveryChunkingGivesTheSamePacketsAndJoinedMessage) {
  const Bytes stream = ExampleStream();
  ReadStatus last;
  const auto whole = ReadInChunks(stream, 0, last);
  ASSERT_EQ(last, ReadStatus::kNeedMore);
  // Six packets: the connection number, the acknowledgement, the three parts and the empty reply.
  ASSERT_EQ(whole.size(), 6u);  // 2 kernel packets, 3 parts, 1 empty reply
  EXPECT_EQ(whole[0].message_header.Command, CMD_CONNECTION_NO);
  EXPECT_EQ(whole[0].message_payload, (Bytes{4, 3, 2, 1, 2, 1}));
  // Kernel packets are delivered as complete messages on their own.
  EXPECT_TRUE(whole[1].has_message);
  EXPECT_FALSE(whole[2].has_message);
  EXPECT_FALSE(whole[3].has_message);
  // The third part completes the join. Byte 8192 (kMaxPartLength + 1) carries 8192 * 7 truncated
  // to a byte, which shows the second part continues exactly where the first ended.
  ASSERT_TRUE(whole[4].has_message);
  EXPECT_EQ(whole[4].message_payload.size(), 2 * kMaxPartLength + 100);
  EXPECT_EQ(whole[4].message_payload[kMaxPartLength + 1], static_cast<std::uint8_t>((kMaxPartLength + 1) * 7));
  // The joined message keeps the first part's header, whose PartsLeft was 2.
  EXPECT_EQ(whole[4].message_header.PartsLeft, 2);  // the first part's header
  EXPECT_TRUE(whole[5].has_message);
  EXPECT_TRUE(whole[5].message_payload.empty());

  // 33 and 34 straddle the header size, 8224 is one full part (33 + 8191) and 8225 is one byte
  // past it. Splits therefore fall inside headers, inside payloads and on packet boundaries.
  for (const std::size_t chunk : {1, 2, 3, 7, 32, 33, 34, 4096, 8224, 8225}) {
    EXPECT_EQ(ReadInChunks(stream, chunk, last), whole) << "chunk " << chunk;
    EXPECT_EQ(last, ReadStatus::kNeedMore);
  }
}

TEST(PacketReaderTest, EverySplitPointOfOnePacketGivesThePacket) {
  const Packet sent{Header(CLASS_DATA, SMS_SEND), {1, 2, 3, 4, 5}};
  const Bytes wire = Wire(sent);
  // cut runs from 0 up to wire.size(), so both an empty first read and an empty second read are
  // covered.
  for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
    PacketReader reader;
    Packet packet;
    std::span<const std::uint8_t> first(wire.data(), cut);
    const ReadStatus early = reader.Read(first, packet);
    std::span<const std::uint8_t> rest(wire.data() + cut, wire.size() - cut);
    // At cut == wire.size() the first read already completes the packet, so the empty remainder is
    // not read.
    const ReadStatus status = early == ReadStatus::kPacket ? early : reader.Read(rest, packet);
    ASSERT_EQ(status, ReadStatus::kPacket) << "cut " << cut;
    EXPECT_EQ(packet.payload, sent.payload);
    // The reader takes exactly the packet's bytes and nothing after them.
    EXPECT_TRUE(rest.empty());
  }
}

TEST(PacketReaderTest, AsksForTheMissingHeaderThenTheMissingPayloadNeverMore) {
  const Bytes wire = Wire({Header(CLASS_DATA, SMS_SEND), Bytes(100, 9)});
  Bytes two = wire;
  Append(two, wire);
  PacketReader reader;
  Packet packet;
  // A fresh reader asks for a whole header before anything else.
  EXPECT_EQ(reader.BytesMissing(), kPacketHeaderSize);
  EXPECT_FALSE(reader.PartlyRead());
  std::span<const std::uint8_t> bytes(two.data(), 10);
  EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kNeedMore);
  EXPECT_EQ(reader.BytesMissing(), kPacketHeaderSize - 10);
  EXPECT_TRUE(reader.PartlyRead());
  bytes = std::span<const std::uint8_t>(two.data() + 10, 30);
  EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kNeedMore);
  // 10 + 30 bytes have been read: 33 for the header and 7 of the 100-byte payload, so 93 are still
  // missing.
  EXPECT_EQ(reader.BytesMissing(), 100u - 7);
  bytes = std::span<const std::uint8_t>(two.data() + 40, two.size() - 40);
  EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kPacket);
  EXPECT_EQ(bytes.size(), wire.size());  // the second packet is left for the next read
  EXPECT_FALSE(reader.PartlyRead());
}

TEST(PacketReaderTest, LengthAbove8191FailsAsSoonAsTheHeaderIsInAndTakesNothingMore) {
  // 8192 is one past the per-packet limit, and 0xFFFFFFFF is the largest value the field holds.
  for (const std::uint32_t length : {std::uint32_t{8192}, std::uint32_t{0xFFFFFFFF}}) {
    PacketHeader header = Header(CLASS_DATA, SMS_RECV);
    header.DataLength = length;
    Bytes wire(kPacketHeaderSize);
    EncodeHeader(header, HeaderBytes(wire.data(), kPacketHeaderSize));
    wire.resize(wire.size() + 64, 0xAA);

    PacketReader reader;
    Packet packet;
    std::span<const std::uint8_t> bytes(wire);
    EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kFailed) << length;
    EXPECT_EQ(reader.Error(), ReadError::kLengthTooLarge);
    // Only the 33 header bytes are consumed; the 64 bytes after them stay in the span.
    EXPECT_EQ(bytes.size(), 64u);
    // The failure persists: a further Read reports it again and consumes nothing.
    EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kFailed);
    EXPECT_EQ(bytes.size(), 64u);
  }
}

TEST(PacketReaderTest, WrongChecksumFailsWithBothSums) {
  Bytes wire = Wire({Header(CLASS_DATA, SMS_SEND), {1, 2, 3}});
  // The whole checksum fits in its low byte here: 2 + 4 + 138 + 3 + 1 + 2 + 3 = 153.
  const std::uint32_t good = wire[0];
  // Changing the last payload byte from 3 to 4 makes the computed sum exactly one more than the
  // declared one.
  wire.back() = 4;  // payload altered after the sum was taken
  PacketReader reader;
  Packet packet;
  std::span<const std::uint8_t> bytes(wire);
  EXPECT_EQ(reader.Read(bytes, packet), ReadStatus::kFailed);
  EXPECT_EQ(reader.Error(), ReadError::kChecksumMismatch);
  EXPECT_EQ(reader.DeclaredChecksum(), good);
  EXPECT_EQ(reader.ComputedChecksum(), good + 1);
}

TEST(MessageReaderTest, EndlessPartStreamFailsOnceTheCapIsReachedAndHoldsNoMore) {
  // The cap equals exactly five full parts' payload.
  constexpr std::size_t kCap = 5 * kMaxPartLength;
  MessageReader reader(kCap, kMaxPartsPerMessage);
  Packet part{Header(CLASS_DATA, SMS_RECV), Bytes(kMaxPartLength, 0x55)};
  std::size_t parts_taken = 0;
  ReadStatus status = ReadStatus::kPacket;
  // PartsLeft counts down from 0xFFFF, so the announced message never ends within the cap. The
  // loop stops at the first status other than kPacket.
  for (std::uint16_t left = 0xFFFF; status == ReadStatus::kPacket && left > 0; --left) {
    part.header.PartsLeft = left;
    const Bytes wire = Wire(part);
    std::span<const std::uint8_t> bytes(wire);
    ReceivedPacket received;
    status = reader.Read(bytes, received);
    if (status == ReadStatus::kPacket) {
      EXPECT_FALSE(received.message.has_value());
      ++parts_taken;
    }
  }
  EXPECT_EQ(status, ReadStatus::kFailed);
  EXPECT_EQ(reader.Error(), ReadError::kMessageTooLarge);
  // Five full parts fill the cap exactly; the sixth would exceed it, so it fails instead of being
  // held.
  EXPECT_EQ(parts_taken, 5u);
}

TEST(MessageReaderTest, MessageAnnouncingTooManyPartsFailsAtItsFirstPart) {
  MessageReader reader;  // default bounds
  PacketHeader header = Header(CLASS_DATA, SMS_RECV);
  // Announces 0xFFFF more parts, beyond the default bound, so the reader fails before collecting
  // anything.
  header.PartsLeft = 0xFFFF;
  const Bytes wire = Wire({header, {1}});
  std::span<const std::uint8_t> bytes(wire);
  ReceivedPacket received;
  EXPECT_EQ(reader.Read(bytes, received), ReadStatus::kFailed);
  EXPECT_EQ(reader.Error(), ReadError::kMessageTooLarge);
}

TEST(MessageReaderTest, ReportsDiscardedPartsAndAcknowledgementsBetweenParts) {
  Bytes stream;
  PacketHeader first = Header(CLASS_DATA, SMS_RECV);
  first.PartsLeft = 1;
  Append(stream, Wire({first, {1}}));
  Append(stream, Wire({Header(CLASS_KERNEL, CMD_ACK), {}}));  // does not disturb the parts
  Append(stream, Wire({Header(CLASS_DATA, SMS_RECV), {2}}));
  // Starts a new two-part message, which the SMS_SEND packet below does not continue.
  Append(stream, Wire({first, {3}}));
  Append(stream, Wire({Header(CLASS_DATA, SMS_SEND), {4}}));

  MessageReader reader;
  std::span<const std::uint8_t> bytes(stream);
  std::vector<ReceivedPacket> got(5);
  for (ReceivedPacket& r : got) ASSERT_EQ(reader.Read(bytes, r), ReadStatus::kPacket);
  EXPECT_FALSE(got[0].message);
  // The acknowledgement comes with its own message and leaves the open collection intact, as
  // got[2] then shows.
  EXPECT_TRUE(got[1].message);
  ASSERT_TRUE(got[2].message);
  EXPECT_EQ(got[2].message->payload, (Bytes{1, 2}));
  EXPECT_FALSE(got[2].parts_discarded);
  EXPECT_FALSE(got[3].message);
  // The half-collected {3} is dropped and flagged, and the unrelated single-part SMS_SEND is
  // delivered on its own.
  EXPECT_TRUE(got[4].parts_discarded);
  ASSERT_TRUE(got[4].message);
  EXPECT_EQ(got[4].message->payload, (Bytes{4}));
}

}  // namespace
