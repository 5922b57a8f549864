// The client access service against peers that never mean to log on, over real sockets from
// several loopback addresses: the logon deadline, the cap per address, the byte budget shared
// by all connections, failed logons slowed and locked out, and what such peers leave in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gateway/clients/tests/client_service_fixture.h"
#include "gateway/common/gateway_codes.h"
#include "session/part_splitter.h"
#include "testsupport/wait_until.h"

namespace {

using namespace client_service_test;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

/// The code of an SMS_ERROR reply; 0 for any other reply.
int32_t ErrorCode(const Packet& reply) {
  std::u16string message;
  int32_t code = 0;
  if (reply.header.Command == SMS_ERROR) {
    EXPECT_EQ(ReadErrorPayload(reply.payload, message, code), S_OK);
  }
  return code;
}

class ClientServiceGuardTest : public ClientServiceTest {
 protected:
  /// A client from `source` that went through the connection procedure.
  std::unique_ptr<TestClient> ConnectedFrom(const char* source) {
    auto client = std::make_unique<TestClient>(Port(), source);
    EXPECT_TRUE(client->Connected()) << source;
    EXPECT_TRUE(client->Handshake()) << source;
    return client;
  }

  /// Sends one message for `user` and returns the reply's error code (0: accepted).
  int32_t SendAs(TestClient& client, const SessionCredentials& user) {
    Packet reply;
    if (!client.Ask(SMS_SEND, Messages(1), user, reply)) return -1;
    return ErrorCode(reply);
  }

  std::size_t LinesWith(std::string_view text) {
    const std::vector<std::string> lines = LogLines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.find(text) != line.npos; }));
  }
};

// Holding a slot costs a stranger nothing but the wait: without a successful logon the
// connection ends, whether it stays silent or keeps guessing; a logged-on one stays.
TEST_P(ClientServiceGuardTest, ConnectionsThatDoNotLogOnInTimeAreClosed) {
  settings_.connection.logon_timeout = 400ms;
  settings_.logon_throttle.failures_before_lockout = 1000;
  StartService();
  std::unique_ptr<TestClient> silent = Connected();
  std::unique_ptr<TestClient> guessing = Connected();
  std::unique_ptr<TestClient> user = Connected();
  EXPECT_EQ(SendAs(*user, kWebUser), 0);
  const Clock::time_point deadline = Clock::now() + 3s;
  bool guessing_closed = false;
  while (!guessing_closed && Clock::now() < deadline) {
    Packet reply;
    guessing_closed = !guessing->Ask(SMS_SEND, Messages(1), {u"guesser", u"guess"}, reply);
  }
  EXPECT_TRUE(guessing_closed);
  EXPECT_TRUE(silent->ClosedByPeer(3s));
  EXPECT_EQ(SendAs(*user, kWebUser), 0) << "the logged-on connection was closed";
  EXPECT_GE(LinesWith("no successful logon in time"), 2u);
}

// One address cannot take every slot; another address still gets in, and the flood of
// refusals writes one log line.
TEST_P(ClientServiceGuardTest, OneAddressGetsOnlyItsShareOfConnections) {
  settings_.max_connections_per_address = 2;
  StartService();
  std::vector<std::unique_ptr<TestClient>> held;
  held.push_back(ConnectedFrom("127.0.0.2"));
  held.push_back(ConnectedFrom("127.0.0.2"));
  for (int i = 0; i < 3; ++i) {
    TestClient refused(Port(), "127.0.0.2");
    EXPECT_TRUE(refused.ClosedByPeer()) << "attempt " << i;
  }
  std::unique_ptr<TestClient> other = ConnectedFrom("127.0.0.3");
  EXPECT_EQ(SendAs(*other, kWebUser), 0);
  EXPECT_EQ(LinesWith("connections open from this address"), 1u);

  held.pop_back();  // a slot of 127.0.0.2 frees up, noticed on the service's own time
  EXPECT_TRUE(telvane::test::WaitUntil(
      [&] {
        TestClient next(Port(), "127.0.0.2");
        return next.Handshake();
      },
      3s));
}

// Many clients each stopping halfway through a long request: the service holds no more than
// its budget for all of them, closes whoever brings it past, and still serves the rest.
TEST_P(ClientServiceGuardTest, PartialRequestsOfAllClientsStayWithinOneBudget) {
  settings_.max_buffered_bytes = 5 * kMaxPartLength;
  StartService();
  const std::vector<std::uint8_t> long_request(10 * kMaxPartLength, ' ');
  std::vector<std::unique_ptr<TestClient>> partial;
  for (int i = 0; i < 5; ++i) {
    partial.push_back(Connected());
    ASSERT_TRUE(partial.back()->SendParts(SMS_SEND, long_request, 2)) << "client " << i;
  }
  // Two clients' four parts fit; the third client's second part does not, nor any after it.
  EXPECT_FALSE(partial[0]->ClosedByPeer(300ms));
  EXPECT_FALSE(partial[1]->ClosedByPeer(300ms));
  for (std::size_t i = 2; i < partial.size(); ++i) EXPECT_TRUE(partial[i]->ClosedByPeer()) << "client " << i;
  EXPECT_EQ(LinesWith("holds too many requests of all clients"), 3u);

  std::unique_ptr<TestClient> small = Connected();
  EXPECT_EQ(StateCount(*small), 0u) << "a small request no longer gets through";
  partial[0].reset();  // what it held is given back, noticed on the service's own time
  EXPECT_TRUE(telvane::test::WaitUntil(
      [&] {
        TestClient next(Port());
        return next.Handshake() && next.SendParts(SMS_SEND, long_request, 2) && !next.ClosedByPeer(100ms);
      },
      3s));
}

// Guessing is slowed and then locked out, for the name and for the address it comes from,
// with a line when it starts and one when the lock-out begins; another user from another
// address logs on meanwhile.
TEST_P(ClientServiceGuardTest, RepeatedWrongPasswordsAreSlowedAndLockedOut) {
  settings_.logon_throttle.first_delay = 100ms;
  settings_.logon_throttle.max_delay = 400ms;
  settings_.logon_throttle.failures_before_lockout = 3;
  StartService();
  std::unique_ptr<TestClient> attacker = ConnectedFrom("127.0.0.2");
  for (const auto least_wait : {100ms, 200ms, 400ms}) {
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(SendAs(*attacker, {u"web", u"guess"}), CLIENT_E_ACCESS_DENIED);
    EXPECT_GE(Clock::now() - asked, least_wait);
  }
  EXPECT_EQ(SendAs(*attacker, kWebUser), CLIENT_E_LOCKED_OUT) << "the right password got through a lock-out";
  EXPECT_EQ(SendAs(*attacker, kOtherUser), CLIENT_E_LOCKED_OUT) << "the address is not locked out";
  std::unique_ptr<TestClient> elsewhere = ConnectedFrom("127.0.0.3");
  EXPECT_EQ(SendAs(*elsewhere, kWebUser), CLIENT_E_LOCKED_OUT) << "the name is not locked out";
  EXPECT_EQ(SendAs(*elsewhere, kOtherUser), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 1);
  EXPECT_EQ(LinesWith("logon refused for user 'web' from 127.0.0.2"), 2u);
}

// A user name is the peer's own text: on its way into the log it is cut short and its
// control characters cannot reach the terminal or start a line.
TEST_P(ClientServiceGuardTest, PeerTextsReachTheLogCutAndEscaped) {
  StartService();
  std::unique_ptr<TestClient> client = Connected();
  const std::u16string name = u"\x1B[2J\r\n2026-01-01 00:00:00 E forged" + std::u16string(100, u'n');
  EXPECT_EQ(SendAs(*client, {name, u"x"}), CLIENT_E_ACCESS_DENIED);
  const std::vector<std::string> lines = LogLines();
  const auto refused = std::ranges::find_if(lines, [](const std::string& line) {
    return line.find("logon refused") != line.npos;
  });
  ASSERT_NE(refused, lines.end());
  EXPECT_THAT(*refused, HasSubstr("'\\x1B[2J\\x0D\\x0A2026-01-01 00:00:00 E forged"));
  EXPECT_THAT(*refused, HasSubstr("n...'"));
  EXPECT_EQ(refused->find(std::string(70, 'n')), std::string::npos);
  EXPECT_EQ(refused->find_first_of("\x1B\r"), std::string::npos);
  EXPECT_EQ(refused->find('\n'), refused->size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ClientServiceGuardTest, ::testing::Values(DbEngine::SQLite), EngineName());

}  // namespace
