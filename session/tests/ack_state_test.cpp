/*
 * Tests AckState through headers alone. Received builds an incoming header with an optional
 * acknowledged command, and the fixture's Send stamps an outgoing one. Two parameterised suites
 * cover acknowledgements that must be refused and what NextSend chooses for chosen mixes of
 * awaiting, owed, queued and busy.
 */
#include "session/ack_state.h"

#include <gtest/gtest.h>

#include <ostream>

#include "session/session_commands.h"

namespace {

// A default CommandId leaves AckClass and AckCommand 0, so the header acknowledges nothing.
PacketHeader Received(std::uint8_t command_class, std::uint16_t command, CommandId ack = {}) {
  PacketHeader header;
  header.CommandClass = command_class;
  header.Command = command;
  header.AckClass = ack.command_class;
  header.AckCommand = ack.command;
  return header;
}

constexpr CommandId kRecv{CLASS_DATA, SMS_RECV};
constexpr CommandId kSend{CLASS_DATA, SMS_SEND};

class AckStateTest : public ::testing::Test {
 protected:
  // Sends a queued packet `id` and returns the header as stamped.
  PacketHeader Send(CommandId id) {
    PacketHeader header = Received(id.command_class, id.command);
    acks.StampOutgoing(header);
    return header;
  }

  AckState acks;
};

TEST_F(AckStateTest, OutgoingPacketCarriesTheOwedAcknowledgementAndThenAwaitsItsOwn) {
  // Receiving SMS_SEND_STAT leaves it owed; the next stamped packet must carry it, clear the debt
  // and become the awaited one.
  ASSERT_TRUE(acks.OnReceived(Received(CLASS_DATA, SMS_SEND_STAT)));
  const PacketHeader sent = Send(kRecv);
  EXPECT_EQ((CommandId{sent.AckClass, sent.AckCommand}), (CommandId{CLASS_DATA, SMS_SEND_STAT}));
  EXPECT_FALSE(acks.Owed());
  EXPECT_EQ(acks.Awaited(), kRecv);

  const PacketHeader next = Send(kSend);  // nothing owed any more
  EXPECT_EQ(next.AckClass, 0);
  EXPECT_EQ(next.AckCommand, 0);
}

// Two packets arrive with no send between them; the bare ack names only CMD_SIGNAL and leaves
// nothing owed.
TEST_F(AckStateTest, ReceiverOwesOnlyTheLatestPacket) {
  ASSERT_TRUE(acks.OnReceived(Received(CLASS_DATA, SMS_RECV)));
  ASSERT_TRUE(acks.OnReceived(Received(CLASS_KERNEL, CMD_SIGNAL)));
  const PacketHeader ack = acks.TakeBareAck();
  EXPECT_EQ(ack.CommandClass, CLASS_KERNEL);
  EXPECT_EQ(ack.Command, CMD_ACK);
  EXPECT_EQ((CommandId{ack.AckClass, ack.AckCommand}), (CommandId{CLASS_KERNEL, CMD_SIGNAL}));
  EXPECT_FALSE(acks.Owed());
}

TEST_F(AckStateTest, BareAcknowledgementIsNeverItselfAcknowledged) {
  Send(kRecv);
  // The ACK names kRecv, so the awaited packet clears, and a CMD_ACK adds no debt of its own.
  ASSERT_TRUE(acks.OnReceived(Received(CLASS_KERNEL, CMD_ACK, kRecv)));
  EXPECT_FALSE(acks.Owed());
  EXPECT_FALSE(acks.Awaited());
}

TEST_F(AckStateTest, AcknowledgementCarriedByADataPacketClearsTheAwaitedOne) {
  Send(kRecv);
  // A data packet can carry the acknowledgement and is then itself owed one in turn.
  ASSERT_TRUE(acks.OnReceived(Received(CLASS_DATA, SMS_RECV, kRecv)));
  EXPECT_FALSE(acks.Awaited());
  EXPECT_EQ(acks.Owed(), kRecv);
}

struct WrongAckCase {
  const char* name;
  bool sent_first;  // whether kRecv was sent before
  CommandId ack;
};

// gtest prints a parameter through PrintTo, so failures show the case name rather than raw bytes.
void PrintTo(const WrongAckCase& c, std::ostream* os) { *os << c.name; }

class WrongAckTest : public ::testing::TestWithParam<WrongAckCase> {};

TEST_P(WrongAckTest, AcknowledgementOfAnythingButTheLastSentPacketBreaksTheConnection) {
  AckState acks;
  // With sent_first false no packet has been stamped, and the test expects even an ack of kRecv or
  // CMD_START to be refused.
  if (GetParam().sent_first) {
    PacketHeader header = Received(kRecv.command_class, kRecv.command);
    acks.StampOutgoing(header);
  }
  EXPECT_FALSE(acks.OnReceived(Received(CLASS_KERNEL, CMD_ACK, GetParam().ack)));
}

// The generator makes each case name part of the test name, so the names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongAckTest,
    ::testing::Values(WrongAckCase{"OtherCommand", true, kSend},
                      WrongAckCase{"OtherClass", true, {CLASS_KERNEL, SMS_RECV}},
                      WrongAckCase{"OnlyClassSet", true, {CLASS_DATA, 0}},
                      WrongAckCase{"OnlyCommandSet", true, {0, SMS_RECV}},
                      WrongAckCase{"NothingSent", false, kRecv},
                      WrongAckCase{"StartAfterStartExchange", false, {CLASS_KERNEL, CMD_START}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// awaiting means kSend was stamped first, owed means SMS_RECV was received, and queued and busy go
// straight to NextSend.
struct NextSendCase {
  const char* name;
  bool awaiting;
  bool owed;
  bool queued;
  bool busy;
  SendChoice choice;
};

void PrintTo(const NextSendCase& c, std::ostream* os) { *os << c.name; }

class NextSendTest : public ::testing::TestWithParam<NextSendCase> {};

TEST_P(NextSendTest, ChoosesWhatMayGoOut) {
  AckState acks;
  if (GetParam().awaiting) {
    PacketHeader header = Received(kSend.command_class, kSend.command);
    acks.StampOutgoing(header);
  }
  if (GetParam().owed) {
    ASSERT_TRUE(acks.OnReceived(Received(CLASS_DATA, SMS_RECV)));
  }
  EXPECT_EQ(acks.NextSend(GetParam().queued, GetParam().busy), GetParam().choice);
}

// Taken together, an owed ack rides on a queued packet when one may go, goes bare while data waits
// for an ack, and busy holds both.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextSendTest,
    ::testing::Values(NextSendCase{"Idle", false, false, false, false, SendChoice::kNothing},
                      NextSendCase{"Queued", false, false, true, false, SendChoice::kPacket},
                      NextSendCase{"QueuedAndOwed", false, true, true, false, SendChoice::kPacket},
                      NextSendCase{"OwedOnly", false, true, false, false, SendChoice::kBareAck},
                      NextSendCase{"AwaitingHoldsData", true, false, true, false, SendChoice::kNothing},
                      NextSendCase{"AwaitingStillAcks", true, true, true, false, SendChoice::kBareAck},
                      NextSendCase{"BusyHoldsData", false, false, true, true, SendChoice::kNothing},
                      NextSendCase{"BusyHoldsAck", false, true, false, true, SendChoice::kNothing}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
