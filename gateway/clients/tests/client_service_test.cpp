// The client access service over real sockets on 127.0.0.1: the connection procedure and its
// failures, requests and replies in parts, what is stored when the reply arrives, the limits
// that keep one client from hurting the others, and TelvanePush as a real program.
#include "gateway/clients/client_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/clients/tests/client_service_fixture.h"
#include "gateway/common/gateway_codes.h"
#include "gateway/store/message_schema.h"
#include "platform/utf.h"
#include "push/push_texts.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace client_service_test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

using ClientServiceStorageTest = ClientServiceTest;

// Both clients are connected before either handshakes, so the two numbers come from connections
// that are open at once. The first must be nonzero and must differ from the second.
TEST_P(ClientServiceTest, EveryConnectionGetsItsOwnNumber) {
  StartService();
  TestClient first(Port());
  TestClient second(Port());
  std::uint32_t first_number = 0;
  std::uint32_t second_number = 0;
  ASSERT_TRUE(first.Handshake(&first_number));
  ASSERT_TRUE(second.Handshake(&second_number));
  EXPECT_NE(first_number, 0u);
  EXPECT_NE(first_number, second_number);
}

// The client reads the connection number the service sends first and then sends nothing. The
// service must close within 3 seconds instead of waiting for the start block.
TEST_P(ClientServiceTest, NoStartBlockInTimeCloses) {
  StartService();
  TestClient client(Port());
  std::uint32_t number = 0;
  ASSERT_TRUE(client.ReadConnectionNo(number));
  EXPECT_TRUE(client.ClosedByPeer(3s));
}

// Each case is a wrong first packet sent after the connection number. For every case the service
// must send no packet at all within 2 seconds.
TEST_P(ClientServiceTest, StartThatDoesNotCheckCloses) {
  StartService();
  const struct {
    const char* name;
    std::function<bool(TestClient&, std::uint32_t)> send;
  } cases[] = {
      {"a scrambled letter changed",
       [](TestClient& client, std::uint32_t number) {
         std::vector<std::uint8_t> payload = TestClient::StartPayload(number);
         // Writes 'B' over an 'A' and 'A' over anything else, so the last byte always differs from
         // its valid value.
         payload.back() = payload.back() == 'A' ? 'B' : 'A';
         return client.SendPacket(TestClient::KernelHeader(CMD_START), payload);
       }},
      {"one byte short",
       [](TestClient& client, std::uint32_t number) {
         std::vector<std::uint8_t> payload = TestClient::StartPayload(number);
         payload.pop_back();
         return client.SendPacket(TestClient::KernelHeader(CMD_START), payload);
       }},
      {"a data request first",
       [](TestClient& client, std::uint32_t) {
         std::vector<std::uint8_t> payload;
         // A well-formed data request stands where the start block belongs, so only the order of
         // packets is wrong.
         return SUCCEEDED(BuildRequestPayload(u"", kWebUser, payload)) &&
                client.SendPacket(DataCommandHeader(SMS_SEND_STAT), payload);
       }},
      {"an acknowledgement first",
       [](TestClient& client, std::uint32_t) { return client.SendPacket(TestClient::KernelHeader(CMD_ACK)); }},
  };
  for (const auto& start : cases) {
    // Each case gets a fresh connection, so a closure in one case cannot decide the next.
    TestClient client(Port());
    std::uint32_t number = 0;
    ASSERT_TRUE(client.ReadConnectionNo(number)) << start.name;
    ASSERT_TRUE(start.send(client, number)) << start.name;
    Packet answer;
    // When a packet does arrive, its command goes into the failure message.
    EXPECT_FALSE(client.ReadPacket(answer, 2s)) << start.name << ": answered " << answer.header.Command;
  }
}

TEST_P(ClientServiceTest, AcknowledgementOfAPacketNeverSentCloses) {
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  // The acknowledgement names the data class and SMS_SEND, a packet the service never sent on this
  // connection.
  PacketHeader ack = TestClient::KernelHeader(CMD_ACK);
  ack.AckClass = CLASS_DATA;
  ack.AckCommand = SMS_SEND;
  ASSERT_TRUE(client->SendPacket(ack));
  EXPECT_TRUE(client->ClosedByPeer());
}

// Runs on both engines. Three messages in one request are answered by SMS_SEND with an empty
// payload on the data thread. Three rows of user 2 with PROCESS=0 must then exist, and user 2's
// LAST_LOGIN must be set.
TEST_P(ClientServiceStorageTest, SentMessagesAreStoredWhenTheReplyArrives) {
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  Packet reply;
  ASSERT_TRUE(client->Ask(SMS_SEND, Messages(3), kWebUser, reply));
  EXPECT_EQ(reply.header.Command, SMS_SEND);
  EXPECT_EQ(reply.header.ThreadID, kDataThreadID);
  EXPECT_TRUE(reply.payload.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT WHERE USER_ID=2 AND PROCESS=0"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE ID=2 AND LAST_LOGIN IS NOT NULL"), 1);
}

TEST_P(ClientServiceTest, RefusedLogonAnswersErrorAndTheConnectionGoesOn) {
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  Packet reply;
  // A wrong password for user web.
  ASSERT_TRUE(client->Ask(SMS_SEND, Messages(1), {u"web", u"wrong"}, reply));
  ASSERT_EQ(reply.header.Command, SMS_ERROR);
  std::u16string message;
  int32_t code = 0;
  ASSERT_EQ(ReadErrorPayload(reply.payload, message, code), S_OK);
  EXPECT_EQ(code, CLIENT_E_ACCESS_DENIED);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
  // StateCount is asked on the same client, which shows the connection still works after the
  // refusal.
  EXPECT_EQ(StateCount(*client), 0u);
}

TEST_P(ClientServiceTest, LongRequestsAndRepliesTravelInParts) {
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  const std::u16string document = Messages(40, std::u16string(150, u'z'));
  // The document must be longer than one part; otherwise the request would not be split and the
  // test would prove nothing.
  ASSERT_GT(2 * document.size(), kMaxPartLength);
  Packet reply;
  ASSERT_TRUE(client->Ask(SMS_SEND, document, kWebUser, reply));
  ASSERT_EQ(reply.header.Command, SMS_SEND);
  // The state list of 40 messages must come back in more than one part, and ReadReply counts the
  // parts it joins.
  ASSERT_TRUE(client->SendRequest(SMS_SEND_STAT, u"", kWebUser));
  int parts = 0;
  ASSERT_TRUE(client->ReadReply(reply, &parts));
  EXPECT_GT(parts, 1);
  CSMSList states;
  ASSERT_EQ(ReadListPayload(reply.payload, states), S_OK);
  EXPECT_EQ(states.Count(), 40u);
}

TEST_P(ClientServiceTest, GarbageClosesOnlyThatConnection) {
  StartService();
  std::unique_ptr<TestClient> good = Connected();
  std::unique_ptr<TestClient> bad = Connected();
  std::vector<std::uint8_t> garbage(200);
  // Fixed bytes, wrapping mod 256. For example, i=0 gives 11, and i=7 gives 270, which wraps to
  // 14.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  ASSERT_TRUE(bad->SendRaw(garbage));
  EXPECT_TRUE(bad->ClosedByPeer());
  EXPECT_EQ(StateCount(*good), 0u);
}

TEST_P(ClientServiceTest, ClientStoppingMidPacketIsClosedWhileOthersWork) {
  StartService();
  std::unique_ptr<TestClient> stalled = Connected();
  std::unique_ptr<TestClient> good = Connected();
  // Half a packet header, then silence. The good connection must get answers both before and after
  // the stalled one is closed.
  std::vector<std::uint8_t> half(kPacketHeaderSize / 2, 0);
  ASSERT_TRUE(stalled->SendRaw(half));
  EXPECT_EQ(StateCount(*good), 0u);
  EXPECT_TRUE(stalled->ClosedByPeer(3s));
  EXPECT_EQ(StateCount(*good), 0u);
}

TEST_P(ClientServiceTest, RequestAboveTheJoinedCapCloses) {
  // The cap allows two parts, and the request below needs three.
  settings_.connection.max_joined_payload = 2 * kMaxPartLength;
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  std::vector<std::uint8_t> payload(3 * kMaxPartLength, 0x20);
  client->SendRequest(SMS_SEND, payload);  // the service may close before the last part goes out
  EXPECT_TRUE(client->ClosedByPeer());
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
}

TEST_P(ClientServiceTest, IdleConnectionIsClosed) {
  // A 300 ms idle limit, with closure awaited for up to 3 seconds.
  settings_.connection.idle_timeout = 300ms;
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  EXPECT_TRUE(client->ClosedByPeer(3s));
}

TEST_P(ClientServiceTest, ConnectionsAboveTheCapAreClosedAtOnce) {
  // With room for two connections, the third is closed without a handshake.
  settings_.max_connections = 2;
  StartService();
  std::unique_ptr<TestClient> first = Connected();
  std::unique_ptr<TestClient> second = Connected();
  TestClient refused(Port());
  EXPECT_TRUE(refused.ClosedByPeer());
  first.reset();
  // The service notices the first one's end on its own time.
  bool accepted = false;
  // Retries up to 50 times, 20 ms apart, until a new connection completes its handshake.
  for (int attempt = 0; attempt < 50 && !accepted; ++attempt) {
    TestClient next(Port());
    accepted = next.Handshake();
    if (!accepted) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(accepted);
  // The connection that stayed open is untouched by the refusal and the release.
  EXPECT_EQ(StateCount(*second), 0u);
}

TEST_P(ClientServiceTest, PortInUseFailsToStart) {
  StartService();
  ClientServiceSettings taken = settings_;
  // A second service on the port the first already listens on.
  taken.port = Port();
  ClientService second(taken, Settings(), log_);
  EXPECT_TRUE(FAILED(second.Start()));
}

// TelvanePush, the real program, sends a message, reads its state and clears it once done.
class PushAgainstServiceTest : public ClientServiceTest {
 protected:
  ProcessResult Push(std::vector<std::string> args) {
    // Links TELVANE_PUSH_PROGRAM into the temporary directory under the name TelvanePush; the link
    // is created only once per fixture.
    if (!std::filesystem::exists(program_)) std::filesystem::create_symlink(TELVANE_PUSH_PROGRAM, program_);
    // For {"message", "/U=web", ...}, the insert gives {program, "message", "message", "/U=web",
    // ...}, and the erase drops the second "message". The effect is to put the program path first,
    // after which the server address is appended.
    args.insert(args.begin(), {program_.string(), args.front()});
    args.erase(args.begin() + 2);
    args.push_back("/S=127.0.0.1:" + std::to_string(Port()));
    return RunProcess(args);
  }

  TempDir dir_;
  // A test registry kept inside the temporary directory.
  ScopedTestRegistry registry_{dir_.path().string()};
  std::filesystem::path program_ = dir_ / "TelvanePush";
};

TEST_P(PushAgainstServiceTest, SendStatAndClear) {
  StartService();
  ProcessResult result = Push({"message", "/U=web", "/P=x", "+79160000001", "hello"});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, HasSubstr("Phone:+79160000001 IN QUERY..."));
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT WHERE SMS_TEXT='hello'"), 1);

  // A refused logon still ends with kExitDone; the refusal shows only in the output.
  result = Push({"stat", "/U=web", "/P=wrong"});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, HasSubstr("Access denied"));

  DbError error;
  // Marks every stored message as processed with error 0, so clear reports it as SENDED and
  // removes it.
  ASSERT_TRUE(SqlQuery(Db(), "UPDATE SMS_OUT SET PROCESS=2, ERRCODE=0").Exec(&error)) << DatabaseErrorText(error);
  result = Push({"clear", "/U=web", "/P=x"});
  EXPECT_THAT(result.out, HasSubstr("SENDED"));
  EXPECT_THAT(result.out, HasSubstr("Clear query...OK"));
  result = Push({"stat", "/U=web", "/P=x"});
  EXPECT_THAT(result.out, HasSubstr(kQueryEmptyText));
}

// Only the storage test runs on both engines; the other suites run on SQLite alone.
INSTANTIATE_TEST_SUITE_P(Engines, ClientServiceTest, ::testing::Values(DbEngine::SQLite), EngineName());
INSTANTIATE_TEST_SUITE_P(Engines, ClientServiceStorageTest, kBothEngines, EngineName());
INSTANTIATE_TEST_SUITE_P(Engines, PushAgainstServiceTest, ::testing::Values(DbEngine::SQLite), EngineName());

}  // namespace
