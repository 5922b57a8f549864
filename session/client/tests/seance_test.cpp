/*
 * Drives one client session against the test service through SeanceTest. Create builds the session
 * with every wait at 5 s, a case may shorten one wait, and Begin then starts the session's thread
 * while the service plays the server side packet by packet. The checks cover the start exchange
 * and the connection number it yields, requests and replies split into acknowledged parts, and an
 * acknowledgement carried inside an outgoing part. They also cover the faults that end an
 * established or an unfinished connection, each identified by the exact text it logs and followed
 * by kDisconnected as the next delivered record. A last test parses server addresses.
 */
#include "session/client/tcpip_seance_out.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "session/client/tests/seance_fixture.h"

namespace {

// Establish has the service hand out connection number 77. The block read back shows what the
// session said about itself in its start packet, and the success text is read from the sink only
// after NextKind has seen kConnected.
TEST_F(SeanceTest, IntroducesItselfWithTheStartBlockAndReportsTheConnection) {
  StartBlock block;
  Establish(block);
  EXPECT_EQ(block.ConnectionNumber, 77u);
  EXPECT_EQ(block.AppName, u"TelvanePush");
  EXPECT_EQ(block.ClientName, u"User");
  EXPECT_EQ(block.ClientTag, u"CNCK");
  EXPECT_EQ(block.VersionMajor, 2);
  EXPECT_EQ(block.VersionMinor, 1);
  EXPECT_EQ(session_->ConnectionNumber(), 77u);
  EXPECT_TRUE(Logged(u"Стартовый обмен прошёл успешно"));
}

// The number travels in 32 bits, but the client keeps the 16 its packet headers carry.
TEST_F(SeanceTest, KeepsTheLow16BitsOfALargeConnectionNumber) {
  // The service sends 0x12345; 0x12345 & 0xFFFF = 0x2345, and that value is what the session
  // reports and what it wrote into the start block it sent.
  StartBlock block;
  Establish(block, true, 0x12345);
  EXPECT_EQ(block.ConnectionNumber, 0x2345u);
  EXPECT_EQ(session_->ConnectionNumber(), 0x2345u);
}

// The sizes of one parameterised round trip; CaseName turns `name` into the test's suffix.
struct RoundTrip {
  const char* name;
  std::size_t request_size;
  std::size_t reply_size;
};

class SeanceRoundTripTest : public SeanceTest, public ::testing::WithParamInterface<RoundTrip> {};

// A request goes out part by part, each part only once the one before is acknowledged; the
// reply's parts are acknowledged one by one and delivered joined.
TEST_P(SeanceRoundTripTest, DeliversTheJoinedReplyToARequest) {
  StartBlock block;
  Establish(block);
  const std::vector<std::uint8_t> request = Pattern(GetParam().request_size);
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_STAT, request), S_OK);

  std::vector<std::uint8_t> received;
  // Reads parts until the request's bytes have all come, and at least once so that an empty
  // request would still need its single packet; the part with PartsLeft 0 ends the loop before any
  // ack is sent for it.
  for (Packet part; received.size() < request.size() || received.empty();) {
    ASSERT_TRUE(service_.ReadPacket(part));
    EXPECT_EQ(part.header.DestinationThreadID, kDataThreadID);
    EXPECT_EQ(part.header.Command, SMS_SEND_STAT);
    // AckClass 0: the session owes nothing at this point, so no acknowledgement rides in its
    // request parts.
    EXPECT_EQ(part.header.AckClass, 0);
    received.insert(received.end(), part.payload.begin(), part.payload.end());
    if (part.header.PartsLeft == 0) break;
    // The next part waits for this one's acknowledgement.
    Packet early;
    // 200 ms of silence here shows that the session holds the next part back until the ack sent
    // below.
    EXPECT_FALSE(service_.ReadPacket(early, 200ms));
    ASSERT_TRUE(service_.SendPacket(TestService::AckHeader(CLASS_DATA, SMS_SEND_STAT)));
  }
  EXPECT_EQ(received, request);

  const std::vector<std::uint8_t> reply = Pattern(GetParam().reply_size);
  // The reply's header acknowledges SMS_SEND_STAT, which answers the request's last part; the loop
  // never acknowledged that part.
  ASSERT_TRUE(service_.SendInParts(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT), reply));
  RecordPtr record = NextDelivered();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->kind, RecordKind::kReceivedPacket);
  const Packet& packet = static_cast<ReceivedPacketRecord&>(*record).packet;
  EXPECT_EQ(packet.header.Command, SMS_SEND_STAT);
  EXPECT_EQ(packet.header.ConnectionNO, 1);  // the local session number
  EXPECT_EQ(packet.payload, reply);
}

// In LongRequest reply_size is 0, so the reply is a header-only packet, and it must still be
// delivered as a received packet.
INSTANTIATE_TEST_SUITE_P(Sizes, SeanceRoundTripTest,
                         ::testing::Values(RoundTrip{"OnePart", 200, 300},
                                           RoundTrip{"LongReply", 200, 9000},
                                           RoundTrip{"LongRequest", 8192, 0}),
                         CaseName<RoundTrip>);

// An acknowledgement owed while a part waits to go out travels in that part, not alone.
TEST_F(SeanceTest, CarriesAnOwedAcknowledgementInItsNextPart) {
  StartBlock block;
  Establish(block);
  // kMaxPartLength + 1 bytes need two parts, a full one and one of a single byte, so the first
  // part read says one part is left.
  ASSERT_EQ(session_->Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, Pattern(kMaxPartLength + 1)), S_OK);
  Packet first;
  ASSERT_TRUE(service_.ReadPacket(first));
  ASSERT_EQ(first.header.PartsLeft, 1);
  // A data packet that acknowledges the first part lets the second go, owing an ack itself.
  ASSERT_TRUE(service_.SendPacket(TestService::DataHeader(SMS_RECV, SMS_SEND)));
  Packet second;
  ASSERT_TRUE(service_.ReadPacket(second));
  EXPECT_EQ(second.header.Command, SMS_SEND);
  EXPECT_EQ(second.header.PartsLeft, 0);
  EXPECT_EQ(second.header.AckClass, CLASS_DATA);
  EXPECT_EQ(second.header.AckCommand, SMS_RECV);
  // The data packet whose ack rode in the second part still reaches the owner as a received
  // packet.
  ASSERT_EQ(NextKind(), unsigned(RecordKind::kReceivedPacket));
}

// One fault on an established connection: `shorten` narrows the single wait the case relies on,
// `act` provokes the fault, and `text` is the line expected in the log.
struct EstablishedFault {
  const char* name;
  std::function<void(CTCPIPSeanceOut&)> shorten;
  std::function<void(TestService&, CTCPIPSeanceOut&)> act;
  std::u16string_view text;  // empty: the session ends without a text
};

class SeanceFaultTest : public SeanceTest, public ::testing::WithParamInterface<EstablishedFault> {};

// The wait is shortened between Create and Begin, while the session's thread is not yet running;
// Handshake without a number takes the service's default.
TEST_P(SeanceFaultTest, EndsTheConnectionWithItsText) {
  StartBlock block;
  Create();
  GetParam().shorten(*session_);
  Begin();
  ASSERT_TRUE(service_.Handshake(block));
  ASSERT_EQ(NextKind(), unsigned(RecordKind::kConnected));
  GetParam().act(service_, *session_);
  if (!GetParam().text.empty()) {
    EXPECT_TRUE(Logged(GetParam().text));
  }
  EXPECT_EQ(NextKind(), unsigned(RecordKind::kDisconnected));
  // PeerClosed shows that the session closed its socket as well as reporting the end to its owner.
  EXPECT_TRUE(service_.PeerClosed());
}

// The `shorten` step for cases that keep every wait at 5 s.
void NoChange(CTCPIPSeanceOut&) {}

// The request is read on the service side but never acknowledged, so the session is left waiting
// for an ack.
void SendRequest(TestService& service, CTCPIPSeanceOut& session) {
  ASSERT_EQ(session.Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_STAT, Pattern(4)), S_OK);
  Packet request;
  ASSERT_TRUE(service.ReadPacket(request));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeanceFaultTest,
    ::testing::Values(
        EstablishedFault{"Idle", [](auto& s) { s.idle_timeout = 200ms; }, [](auto&, auto&) {},
                         u"Превышено время ожидания пакета VERIFY (200 мс)"},
        EstablishedFault{"NoAcknowledgement", [](auto& s) { s.ack_timeout = 200ms; }, SendRequest,
                         u"Превышено время ожидания подтверждения (200 мс)"},
        EstablishedFault{"PacketNeverFinished", [](auto& s) { s.receive_timeout = 200ms; },
                         [](TestService& service, auto&) {
                           // Ten zero bytes start a packet that is never finished, so the
                           // session's receive wait runs out.
                           const std::array<std::uint8_t, 10> half_header{};
                           ASSERT_TRUE(service.SendRaw(half_header));
                         },
                         u"Превышено время ожидания приёма окончания пакета (200 мс)"},
        EstablishedFault{"WrongAcknowledgement", NoChange,
                         [](TestService& service, CTCPIPSeanceOut& session) {
                           SendRequest(service, session);
                           // The data packet acknowledges SMS_SEND while the session sent
                           // SMS_SEND_STAT, so the acknowledgement names the wrong command.
                           ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_RECV, SMS_SEND)));
                         },
                         u"Переданная команда не совпала с подтверждением приёма"},
        EstablishedFault{"DamagedPacket", NoChange,
                         [](TestService& service, auto&) {
                           // Header bytes 4 to 32 add up to 5 + 2 + 0x02 + 0x8A = 0x93.
                           std::vector<std::uint8_t> wire(kPacketHeaderSize);
                           PacketHeader header = TestService::DataHeader(SMS_RECV);
                           // The declared checksum differs from the 0x93 the session computes, and
                           // the log shows both values as eight hex digits.
                           header.Checksum = 0x12345678;
                           EncodeHeader(header, HeaderBytes(wire.data(), kPacketHeaderSize));
                           ASSERT_TRUE(service.SendRaw(wire));
                         },
                         u"Несовпадение контрольной суммы пакета. Заявлено: 0x12345678, Контроль: 0x00000093"},
        EstablishedFault{"TooLong", NoChange,
                         [](TestService& service, auto&) {
                           std::vector<std::uint8_t> wire(kPacketHeaderSize);
                           PacketHeader header = TestService::DataHeader(SMS_RECV);
                           // DataLength is one byte above the part limit, and only the header goes
                           // on the wire.
                           header.DataLength = kMaxPartLength + 1;
                           EncodeHeader(header, HeaderBytes(wire.data(), kPacketHeaderSize));
                           ASSERT_TRUE(service.SendRaw(wire));
                         },
                         u"Размер пакета превышает допустимый"},
        EstablishedFault{"ServiceCloses", NoChange,
                         [](TestService& service, auto&) {
                           // Part of a header, then the service closes; the case's text is empty,
                           // so only the disconnection and the closed socket are checked.
                           const std::array<std::uint8_t, 10> half_header{};
                           ASSERT_TRUE(service.SendRaw(half_header));
                           service.CloseConnection();
                         },
                         u""},
        EstablishedFault{"Disconnect", NoChange,
                         [](TestService&, CTCPIPSeanceOut& session) {
                           // The owner asks for the end itself: a CMD_DISCONNECT to thread 0 with
                           // no payload.
                           ASSERT_EQ(session.Send(0, 0, CLASS_KERNEL, CMD_DISCONNECT, {}), S_OK);
                         },
                         u"Инициализация разъединения"}),
    CaseName<EstablishedFault>);

// One fault before the connection is established; the fields play the same roles as in
// EstablishedFault.
struct ConnectFault {
  const char* name;
  std::function<void(CTCPIPSeanceOut&)> shorten;
  std::function<void(TestService&)> act;
  std::u16string_view text;
};

class SeanceConnectFaultTest : public SeanceTest, public ::testing::WithParamInterface<ConnectFault> {};

// `act` breaks the exchange somewhere between accept and the start acknowledgement, so the first
// record delivered is kDisconnected.
TEST_P(SeanceConnectFaultTest, FailsTheConnectionWithItsText) {
  Create();
  GetParam().shorten(*session_);
  Begin();
  GetParam().act(service_);
  EXPECT_TRUE(Logged(GetParam().text));
  EXPECT_EQ(NextKind(), unsigned(RecordKind::kDisconnected));  // never kConnected
}

// Accepts, hands out connection number 9, reads the start block and answers it with `answer` in
// place of the expected acknowledgement.
void ReadStartThen(TestService& service, const PacketHeader& answer) {
  StartBlock block;
  ASSERT_TRUE(service.Accept() && service.SendConnectionNo(9) && service.ReadStart(block));
  ASSERT_TRUE(service.SendPacket(answer));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeanceConnectFaultTest,
    ::testing::Values(
        ConnectFault{"NoConnectionNumber", [](auto& s) { s.connection_no_timeout = 200ms; },
                     [](TestService& service) { ASSERT_TRUE(service.Accept()); },
                     u"Превышено время ожидания приёма номера соединения"},
        ConnectFault{"WrongKernelVersion", NoChange,
                     [](TestService& service) {
                       // The two extra arguments reach the session as kernel version 3.0, the
                       // value named in the expected text.
                       ASSERT_TRUE(service.Accept() && service.SendConnectionNo(9, 3, 0));
                     },
                     u"Ошибка звершения процедуры соединения. Версия ядра (3.0) не совпала с версией клиента"},
        ConnectFault{"NotAConnectionNumber", NoChange,
                     [](TestService& service) {
                       // The connection is answered with a CMD_SIGNAL where the connection number
                       // belongs.
                       ASSERT_TRUE(service.Accept() && service.SendPacket(TestService::KernelHeader(CMD_SIGNAL)));
                     },
                     u"Ошибка звершения процедуры соединения. Принятая команда не является номером соединения"},
        ConnectFault{"ClosedBeforeNumber", NoChange,
                     [](TestService& service) {
                       ASSERT_TRUE(service.Accept());
                       service.CloseConnection();
                     },
                     u"Ошибка звершения процедуры соединения. Отключение со стороны сети"},
        ConnectFault{"NoStartAcknowledgement", [](auto& s) { s.start_timeout = 200ms; },
                     [](TestService& service) {
                       // The start block is read but never acknowledged, so the 200 ms start wait
                       // runs out.
                       StartBlock block;
                       ASSERT_TRUE(service.Accept() && service.SendConnectionNo(9) && service.ReadStart(block));
                     },
                     u"Тайм-аут подтверждения стартового пакета"},
        ConnectFault{"ClosedDuringStart", NoChange,
                     [](TestService& service) {
                       StartBlock block;
                       ASSERT_TRUE(service.Accept() && service.SendConnectionNo(9) && service.ReadStart(block));
                       service.CloseConnection();
                     },
                     u"Стартовый обмен не завершён. Отключение со стороны сети"},
        ConnectFault{"StartAnsweredByData", NoChange,
                     [](TestService& service) { ReadStartThen(service, TestService::DataHeader(SMS_RECV)); },
                     u"Стартовый обмен не завершён. Принятая команда не является подтверждением приёма"},
        ConnectFault{"StartAckForAnotherPacket", NoChange,
                     [](TestService& service) {
                       // An acknowledgement of CMD_SIGNAL, not of the start packet the session
                       // sent.
                       ReadStartThen(service, TestService::AckHeader(CLASS_KERNEL, CMD_SIGNAL));
                     },
                     u"Стартовый обмен не завершён. Подтверждение не совпало с переданным пакетом"}),
    CaseName<ConnectFault>);

TEST_F(SeanceTest, ReportsARefusedConnectionWithItsCode) {
  // The port of a TestService that has already been destroyed; connecting to it is refused, and
  // the log carries the refusal's code.
  std::uint16_t closed_port = 0;
  {
    TestService gone;
    closed_port = gone.Port();
  }
  Create(closed_port);
  Begin();
  EXPECT_TRUE(Logged(u"Ошибка звершения процедуры соединения. Ошибка: 10061"));
  EXPECT_EQ(NextKind(), unsigned(RecordKind::kDisconnected));
}

// A host with ":port" is split in two, and a host alone gets kDefaultServicePort. A port above
// 65535 or one that is not a number fails, and the last check shows that a failed call leaves
// `host` as the previous call set it.
TEST(SplitServerAddressTest, ReadsHostAndPort) {
  std::u16string host;
  std::uint16_t port = 0;
  ASSERT_TRUE(SplitServerAddress(kDefaultServer, host, port));
  EXPECT_EQ(host, u"localhost");
  EXPECT_EQ(port, 20002);
  ASSERT_TRUE(SplitServerAddress(u"10.0.0.5", host, port));
  EXPECT_EQ(host, u"10.0.0.5");
  EXPECT_EQ(port, kDefaultServicePort);
  EXPECT_FALSE(SplitServerAddress(u"host:70000", host, port));
  EXPECT_FALSE(SplitServerAddress(u"host:x1", host, port));
  EXPECT_EQ(host, u"10.0.0.5");
}

}  // namespace
