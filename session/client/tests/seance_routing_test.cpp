// Where a session sends what is not a plain data reply: CMD_SIGNAL to a registered thread,
// tracked CMD_REPLY packets with their requests to the owner, and the kind 4 notices of failed
// sends and of the session's end to every registered thread.
#include <gtest/gtest.h>

#include <vector>

#include "session/client/tests/seance_fixture.h"

namespace {

constexpr std::uint32_t kListenerNumber = 40;

PacketHeader SignalTo(std::uint32_t thread, std::uint16_t value) {
  PacketHeader header = TestService::KernelHeader(CMD_SIGNAL);
  header.DestinationThreadID = thread;
  header.ConnectionNO = value;
  return header;
}

/// Reads the client's next packet and checks that it is a bare CMD_ACK naming `command_class`/`command`.
void ExpectBareAck(TestService& service, std::uint8_t command_class, std::uint16_t command) {
  Packet ack;
  ASSERT_TRUE(service.ReadPacket(ack));
  EXPECT_EQ(ack.header.CommandClass, CLASS_KERNEL);
  EXPECT_EQ(ack.header.Command, CMD_ACK);
  EXPECT_EQ(ack.header.AckClass, command_class);
  EXPECT_EQ(ack.header.AckCommand, command);
}

// A session that has no owner event hands a signal to the thread the packet names, with the
// value from the packet's ConnectionNO position; an unknown thread is logged. Both are acknowledged.
TEST_F(SeanceTest, PassesASignalToTheRegisteredThreadItNames) {
  ListenerThread listener(kListenerNumber);
  ASSERT_TRUE(listener.Listen());
  StartBlock block;
  Establish(block, false);

  ASSERT_TRUE(service_.SendPacket(SignalTo(kListenerNumber, 0x1234)));
  ExpectBareAck(service_, CLASS_KERNEL, CMD_SIGNAL);
  const std::vector<RecordPtr> records = listener.Next(1);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0]->kind, RecordKind::kSignal);
  EXPECT_EQ(static_cast<const SignalRecord&>(*records[0]).value, 0x1234);

  ASSERT_TRUE(service_.SendPacket(SignalTo(kListenerNumber + 1, 7)));
  ExpectBareAck(service_, CLASS_KERNEL, CMD_SIGNAL);
  EXPECT_TRUE(Logged(u"Не найден поток-адресат команды (41)"));
}

// With an owner event the signal is acknowledged and goes nowhere. The session passes a signal
// on before it acknowledges it, so once the acknowledgement is read nothing more can come.
TEST_F(SeanceTest, KeepsSignalsToItselfWhenTheOwnerHasAnEvent) {
  ListenerThread listener(kListenerNumber);
  ASSERT_TRUE(listener.Listen());
  StartBlock block;
  Establish(block);
  ASSERT_TRUE(service_.SendPacket(SignalTo(kListenerNumber, 0x1234)));
  ExpectBareAck(service_, CLASS_KERNEL, CMD_SIGNAL);
  EXPECT_EQ(listener.TakeRecord(), nullptr);
}

/// Sends a tracked request of `command` carrying `payload`, reads it and acknowledges it.
/// Returns its transaction number (0 when it did not come).
std::uint32_t SendTracked(CTCPIPSeance& session, TestService& service, std::uint16_t command,
                          const std::vector<std::uint8_t>& payload) {
  Packet request;
  if (session.Send(kDataThreadID, 0, CLASS_DATA, command, payload, 0, true) != S_OK ||
      !service.ReadPacket(request) || !service.SendPacket(TestService::AckHeader(CLASS_DATA, command))) {
    return 0;
  }
  return request.header.TransactionNO;
}

const TrackedReplyRecord* AsTrackedReply(const RecordPtr& record) {
  return record && record->kind == RecordKind::kTrackedReply ? static_cast<const TrackedReplyRecord*>(record.get())
                                                             : nullptr;
}

// Tracked requests are numbered from 2. Replies reach the owner with the request they answer,
// the final one (here in two parts) ends the tracking: a reply after it, and one for a number
// never handed out, are dropped, so the next thing delivered is the data packet sent last.
TEST_F(SeanceTest, DeliversTrackedRepliesWithTheirRequestUntilTheFinalOne) {
  StartBlock block;
  Establish(block);
  ASSERT_EQ(SendTracked(*session_, service_, SMS_RECV, Pattern(3)), 2u);
  ASSERT_EQ(SendTracked(*session_, service_, SMS_SEND_STAT, Pattern(4)), 3u);

  PacketHeader reply = TestService::KernelHeader(CMD_REPLY);
  reply.TransactionNO = 2;
  ASSERT_TRUE(service_.SendPacket(reply, Pattern(5)));
  ExpectBareAck(service_, CLASS_KERNEL, CMD_REPLY);
  reply.FinalReply = 1;
  ASSERT_TRUE(service_.SendInParts(reply, Pattern(kMaxPartLength + 9)));
  ASSERT_TRUE(service_.SendPacket(reply, Pattern(6)));
  reply.TransactionNO = 99;
  ASSERT_TRUE(service_.SendPacket(reply, Pattern(7)));
  ASSERT_TRUE(service_.SendPacket(TestService::DataHeader(SMS_RECV)));

  const RecordPtr first = NextDelivered();
  const TrackedReplyRecord* partial = AsTrackedReply(first);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->session_number, 1u);
  EXPECT_FALSE(partial->final_reply);
  EXPECT_EQ(partial->request.header.Command, SMS_RECV);
  EXPECT_EQ(partial->request.header.TransactionNO, 2u);
  EXPECT_EQ(partial->request.payload, Pattern(3));
  EXPECT_EQ(partial->reply.payload, Pattern(5));

  const RecordPtr second = NextDelivered();
  const TrackedReplyRecord* final_reply = AsTrackedReply(second);
  ASSERT_NE(final_reply, nullptr);
  EXPECT_TRUE(final_reply->final_reply);
  EXPECT_EQ(final_reply->request.payload, Pattern(3));
  EXPECT_EQ(final_reply->reply.payload, Pattern(kMaxPartLength + 9));

  const RecordPtr next = NextDelivered();
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->kind, RecordKind::kReceivedPacket);
  EXPECT_EQ(static_cast<const ReceivedPacketRecord&>(*next).packet.header.Command, SMS_RECV);
}

// A send fails when the session ends before it is acknowledged: the one on the wire, and every
// one still queued (the parts of one send reported once). Acknowledged sends, and sends without
// a notify number, are not reported; the session's own number comes last.
TEST_F(SeanceTest, TellsRegisteredThreadsWhichSendsFailedAndThenThatItEnded) {
  ListenerThread listener(kListenerNumber);
  ASSERT_TRUE(listener.Listen());
  StartBlock block;
  Establish(block);
  Packet packet;
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, Pattern(10), 5), S_OK);
  ASSERT_TRUE(service_.ReadPacket(packet));
  ASSERT_TRUE(service_.SendPacket(TestService::AckHeader(CLASS_DATA, SMS_SEND)));
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_STAT, Pattern(10), 7), S_OK);
  ASSERT_TRUE(service_.ReadPacket(packet));
  ASSERT_EQ(packet.header.Command, SMS_SEND_STAT);
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, Pattern(kMaxPartLength + 1), 8), S_OK);
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_RECV, Pattern(10)), S_OK);
  service_.CloseConnection();

  EXPECT_EQ(listener.EndNotices(3), (std::vector<std::uint32_t>{7, 8, 1}));
  EXPECT_EQ(NextKind(), unsigned(RecordKind::kDisconnected));
}

TEST_F(SeanceTest, SendsQueuedForAConnectionThatNeverCameFail) {
  ListenerThread listener(kListenerNumber);
  ASSERT_TRUE(listener.Listen());
  std::uint16_t closed_port = 0;
  {
    TestService gone;
    closed_port = gone.Port();
  }
  Create(closed_port);
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, Pattern(10), 9), S_OK);
  Begin();
  EXPECT_EQ(listener.EndNotices(2), (std::vector<std::uint32_t>{9, 1}));
}

// A record too long for one packet cannot go out; its send fails at once and the session
// carries on with the next.
TEST_F(SeanceTest, ARecordTooLongForOnePacketFailsAloneAndTheSessionGoesOn) {
  ListenerThread listener(kListenerNumber);
  ASSERT_TRUE(listener.Listen());
  StartBlock block;
  Establish(block);
  auto oversized = std::make_unique<OutgoingPacketRecord>();
  oversized->notify_number = 11;
  oversized->packet.header = TestService::DataHeader(SMS_SEND);
  oversized->packet.payload = Pattern(kMaxPartLength + 1);
  ASSERT_TRUE(session_->QueueOwn(std::move(oversized)));
  EXPECT_EQ(listener.EndNotices(1), std::vector<std::uint32_t>{11});

  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_STAT, Pattern(3), 12), S_OK);
  Packet packet;
  ASSERT_TRUE(service_.ReadPacket(packet));
  EXPECT_EQ(packet.header.Command, SMS_SEND_STAT);
  EXPECT_EQ(packet.payload, Pattern(3));
}

}  // namespace
