/*
 * Tests how payloads are cut into parts and put back together. SplitPayload copies one header into
 * each part, sets its DataLength and a PartsLeft that counts down to zero, and cuts the payload
 * into pieces of at most 8191 bytes. PartJoiner takes parts one at a time through Add, keeps
 * collecting while a message continues and reports kComplete with the first part's header and the
 * joined payload. A part that does not continue the collection discards it, and payload or
 * part-count caps refuse a message with kTooLarge. TravelsInParts decides which headers take this
 * path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <numeric>
#include <vector>

#include "session/part_joiner.h"
#include "session/part_splitter.h"
#include "session/session_commands.h"

namespace {

PacketHeader DataHeader(std::uint16_t command) {
  PacketHeader header;
  header.ThreadID = kDataThreadID;
  // A non-zero destination checks that the whole header is copied into every part.
  header.DestinationThreadID = 7;
  header.CommandClass = CLASS_DATA;
  header.Command = command;
  return header;
}

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Counts up from 1 and wraps after 255, so neighbouring bytes always differ and any reordering
  // shows up.
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  return bytes;
}

Packet Part(std::uint16_t command, std::uint16_t parts_left, std::vector<std::uint8_t> payload) {
  Packet part{DataHeader(command), std::move(payload)};
  part.header.PartsLeft = parts_left;
  // DataLength matches the payload size, as it does in parts made by SplitPayload.
  part.header.DataLength = static_cast<std::uint32_t>(part.payload.size());
  return part;
}

// One payload size and the part lengths SplitPayload must produce for it.
struct SplitCase {
  std::size_t size;
  std::vector<std::uint32_t> lengths;  // DataLength of each part; PartsLeft counts down to 0
};

// Names each case by its payload size in test output.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, PartsCountDownAndCarryTheBytesInOrder) {
  const auto payload = Counting(GetParam().size);
  std::vector<Packet> parts;
  ASSERT_EQ(SplitPayload(DataHeader(SMS_SEND), payload, parts), S_OK);
  ASSERT_EQ(parts.size(), GetParam().lengths.size());
  std::vector<std::uint8_t> rejoined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    PacketHeader expected = DataHeader(SMS_SEND);
    // Part i's PartsLeft is the number of parts after it, for example 3, 2, 1, 0 for four parts.
    expected.PartsLeft = static_cast<std::uint16_t>(parts.size() - 1 - i);
    expected.DataLength = GetParam().lengths[i];
    EXPECT_EQ(parts[i].header, expected) << "part " << i;
    EXPECT_EQ(parts[i].payload.size(), GetParam().lengths[i]);
    rejoined.insert(rejoined.end(), parts[i].payload.begin(), parts[i].payload.end());
  }
  EXPECT_EQ(rejoined, payload);
}

// An empty payload still yields one empty part, 8192 bytes need a second part holding a single
// byte, and 3 * 8191 + 5 yields four parts.
INSTANTIATE_TEST_SUITE_P(Sizes, SplitTest,
                         ::testing::Values(SplitCase{0, {0}}, SplitCase{1, {1}},
                                           SplitCase{8191, {8191}}, SplitCase{8192, {8191, 1}},
                                           SplitCase{3 * 8191, {8191, 8191, 8191}},
                                           SplitCase{3 * 8191 + 5, {8191, 8191, 8191, 5}}));

TEST(PartJoinerTest, SplitPartsJoinToTheFirstPartsHeaderAndWholePayload) {
  const auto payload = Counting(8192);
  std::vector<Packet> parts;
  ASSERT_EQ(SplitPayload(DataHeader(SMS_SEND_STAT), payload, parts), S_OK);
  ASSERT_EQ(parts.size(), 2u);
  const PacketHeader first = parts[0].header;

  PartJoiner joiner;
  Packet message;
  // The first of two parts (PartsLeft 1) is held, and nothing is delivered yet.
  EXPECT_EQ(joiner.Add(std::move(parts[0]), message).status, JoinStatus::kCollecting);
  EXPECT_TRUE(joiner.Collecting());
  const JoinResult last = joiner.Add(std::move(parts[1]), message);
  EXPECT_EQ(last.status, JoinStatus::kComplete);
  EXPECT_FALSE(last.discarded);
  // The joined message carries the first part's header, whose PartsLeft is 1, not the last part's
  // 0.
  EXPECT_EQ(message.header, first);
  EXPECT_EQ(message.payload, payload);
  EXPECT_FALSE(joiner.Collecting());
}

TEST(PartJoinerTest, SinglePartIsDeliveredAsItIs) {
  PartJoiner joiner;
  Packet message;
  // PartsLeft 0 with nothing collected completes at once.
  const JoinResult result = joiner.Add(Part(SMS_RECV, 0, {1, 2}), message);
  EXPECT_EQ(result.status, JoinStatus::kComplete);
  EXPECT_FALSE(result.discarded);
  EXPECT_EQ(message.payload, (std::vector<std::uint8_t>{1, 2}));
}

// After a part (SMS_RECV, PartsLeft 2, payload {1}) has been collected, `next` arrives.
struct MismatchCase {
  // Printed on failure and used as the generated test name.
  const char* name;
  // The part offered right after the collected one.
  Packet next;
  JoinStatus status;  // of the new part, alone or as the start of a new collection
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class MismatchTest : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(MismatchTest, PartThatDoesNotFitDiscardsTheCollectedOnes) {
  PartJoiner joiner;
  Packet message;
  // The joiner now expects the next part to be SMS_RECV in CLASS_DATA with PartsLeft 1.
  ASSERT_EQ(joiner.Add(Part(SMS_RECV, 2, {1}), message).status, JoinStatus::kCollecting);
  Packet next = GetParam().next;
  const JoinResult result = joiner.Add(std::move(next), message);
  EXPECT_TRUE(result.discarded);
  EXPECT_EQ(result.status, GetParam().status);
  // Once the collection is dropped, the new part is judged alone: PartsLeft 0 completes it at
  // once, and any higher value starts a new collection.
  if (result.status == JoinStatus::kComplete) {
    EXPECT_EQ(message.header, GetParam().next.header);
    EXPECT_EQ(message.payload, GetParam().next.payload);  // the discarded {1} is not in it
  }
}

Packet OtherClass() {
  Packet p = Part(SMS_RECV, 1, {9});
  p.header.CommandClass = CLASS_KERNEL;
  return p;
}

// Each case differs from the expected next part (SMS_RECV, CLASS_DATA, PartsLeft 1) in one way:
// the command, the class, or a PartsLeft of 0, 2 or 5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MismatchTest,
    ::testing::Values(MismatchCase{"OtherCommandLastPart", Part(SMS_SEND, 1, {9}), JoinStatus::kCollecting},
                      MismatchCase{"OtherCommandAlone", Part(SMS_SEND, 0, {9}), JoinStatus::kComplete},
                      MismatchCase{"OtherClass", OtherClass(), JoinStatus::kCollecting},
                      MismatchCase{"SkippedPart", Part(SMS_RECV, 0, {9}), JoinStatus::kComplete},
                      MismatchCase{"SamePartsLeftAgain", Part(SMS_RECV, 2, {9}), JoinStatus::kCollecting},
                      MismatchCase{"NewLongerMessage", Part(SMS_RECV, 5, {9}), JoinStatus::kCollecting}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(PartJoinerTest, NewCollectionAfterADiscardJoinsNormally) {
  PartJoiner joiner;
  Packet message;
  // The result is ignored because this part only needs to be held.
  joiner.Add(Part(SMS_RECV, 3, {1}), message);
  // SMS_SEND with PartsLeft 1 discards the held SMS_RECV part and starts a collection of its own.
  EXPECT_TRUE(joiner.Add(Part(SMS_SEND, 1, {2}), message).discarded);
  const JoinResult result = joiner.Add(Part(SMS_SEND, 0, {3}), message);
  EXPECT_EQ(result.status, JoinStatus::kComplete);
  EXPECT_FALSE(result.discarded);
  EXPECT_EQ(message.header.Command, SMS_SEND);
  // Only the new collection's bytes are joined, {2} and then {3}.
  EXPECT_EQ(message.payload, (std::vector<std::uint8_t>{2, 3}));
}

TEST(PartJoinerTest, MessageBeyondThePayloadCapIsRefusedBeforeItIsHeld) {
  PartJoiner joiner(/*max_payload=*/10, /*max_parts=*/100);
  Packet message;
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 2, Counting(6)), message).status, JoinStatus::kCollecting);
  // 6 + 5 = 11 exceeds the cap of 10, so the message is refused and the six held bytes are
  // dropped.
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 1, Counting(5)), message).status, JoinStatus::kTooLarge);
  EXPECT_FALSE(joiner.Collecting());
  // A single part over the cap is refused too.
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 0, Counting(11)), message).status, JoinStatus::kTooLarge);
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 1, Counting(5)), message).status, JoinStatus::kCollecting);
  // 5 + 5 = 10 is accepted, so a message exactly at the cap passes.
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 0, Counting(5)), message).status, JoinStatus::kComplete);
  EXPECT_EQ(message.payload.size(), 10u);
}

TEST(PartJoinerTest, MessageAnnouncingMorePartsThanAllowedIsRefusedAtOnce) {
  PartJoiner joiner(/*max_payload=*/1 << 20, /*max_parts=*/4);
  Packet message;
  // PartsLeft 4 announces five parts, one more than max_parts. PartsLeft 3 announces exactly four
  // and is accepted.
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 4, {1}), message).status, JoinStatus::kTooLarge);
  EXPECT_EQ(joiner.Add(Part(SMS_RECV, 3, {1}), message).status, JoinStatus::kCollecting);
}

TEST(PartJoinerTest, DataCommandsAndRepliesTravelInPartsOtherKernelPacketsDoNot) {
  PacketHeader header = DataHeader(SMS_ERROR);
  // A data-class header goes through the parts path whatever its command.
  EXPECT_TRUE(TravelsInParts(header));
  header.CommandClass = CLASS_KERNEL;
  // Of the kernel commands checked here, only CMD_REPLY travels in parts.
  for (const std::uint16_t command : {CMD_START, CMD_ACK, CMD_CONNECTION_NO, CMD_SIGNAL}) {
    header.Command = command;
    EXPECT_FALSE(TravelsInParts(header)) << command;
  }
  header.Command = CMD_REPLY;
  EXPECT_TRUE(TravelsInParts(header));
}

}  // namespace
