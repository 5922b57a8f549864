// The gateway process under many clients at once and under clients that misbehave: every
// connection is served and sees only its own user's queue, and a connection that sends
// garbage or stops in the middle of a packet never holds up the others.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "gateway/tests/client_process_support.h"
#include "session/packet.h"

namespace {

using namespace gateway_test;

constexpr int kConnections = 200;
constexpr int kUsers = 10;

SessionCredentials LoadUser(int index) {
  return {u"load" + Utf16FromUtf8(std::to_string(index)), u"pw" + Utf16FromUtf8(std::to_string(index))};
}

/// The unique phone of connection `connection`.
std::string PhoneOf(int connection) { return "+7950" + std::to_string(1000000 + connection); }

class GatewayLoadProcess : public ClientProcessTest {
 protected:
  /// Adds the users LoadUser(0) to LoadUser(kUsers - 1) straight into the database.
  void AddLoadUsers() {
    for (int i = 0; i < kUsers; ++i) {
      const SessionCredentials user = LoadUser(i);
      SqlQuery insert(bed_.Db(),
                      "INSERT INTO SMS_USERS (NAME, PASSWORD, ENABLED) VALUES (:pName, :pPassword, 1)");
      insert.BindText(":pName", Utf8FromUtf16(user.username));
      insert.BindText(":pPassword", "*" + Utf8FromUtf16(user.usercode));
      DbError error;
      ASSERT_TRUE(insert.Exec(&error)) << DatabaseErrorText(error);
    }
  }
};

/// What is wrong with the states `states` that connection `connection` was given: its own
/// message must be listed once, and only messages of connections of the same user; empty
/// when nothing is.
std::string StatesProblem(int connection, const CSMSList& states) {
  for (std::size_t m = 0; m < states.Count(); ++m) {
    const int other = std::stoi(Utf8FromUtf16(states.At(m)->phone).substr(5)) - 1000000;
    if (other % kUsers != connection % kUsers) return "sees a message of connection " + std::to_string(other);
  }
  return PhonesOf(states).count(PhoneOf(connection)) == 1 ? "" : "its message is not listed once";
}

/// Connection `connection` of the crowd: connects, waits at `all_connected` until every
/// other connection is open, sends its message and reads its user's states. What went
/// wrong, or empty.
std::string SendAndQuery(std::uint16_t port, int connection, std::latch& all_connected) {
  // The crowd comes from several loopback addresses, as many machines would: one address
  // may open only so many connections.
  const std::string source = "127.0.0." + std::to_string(2 + connection % 10);
  TestClient client(port, source.c_str());
  const bool ready = client.Connected() && client.Handshake();
  all_connected.arrive_and_wait();
  if (!ready) return "no connection";
  const SessionCredentials user = LoadUser(connection % kUsers);
  CSMSList states;
  if (!SendAccepted(client, MessagesTo({PhoneOf(connection)}), user)) return "send not accepted";
  if (!AskStates(client, user, states)) return "no states";
  return StatesProblem(connection, states);
}

// All connections are open at once before any of them asks for something; then each sends
// one message and reads its user's states.
TEST_F(GatewayLoadProcess, TwoHundredConnectionsEachSendAndQuery) {
  AddLoadUsers();
  ASSERT_FALSE(HasFatalFailure());
  StartGateway();
  std::latch all_connected(kConnections);
  std::vector<std::string> problems(kConnections);
  std::vector<std::thread> threads;
  for (int i = 0; i < kConnections; ++i) {
    threads.emplace_back([&, i] { problems[i] = SendAndQuery(Port(), i, all_connected); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kConnections; ++i) EXPECT_EQ(problems[i], "") << "connection " << i;
  EXPECT_EQ(bed_.Number("SELECT COUNT(DISTINCT PHONE) AS N FROM SMS_OUT"), kConnections);
  EXPECT_EQ(bed_.Number("SELECT SUM(TOTAL_SEND) AS N FROM SMS_USERS"), kConnections);
}

/// The bytes of a whole SMS_SEND_STAT request packet of the administrator.
std::vector<std::uint8_t> StatPacket() {
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> wire;
  EXPECT_EQ(BuildRequestPayload(u"", Administrator(), payload), S_OK);
  EXPECT_EQ(EncodePacket(DataCommandHeader(SMS_SEND_STAT), payload, wire), S_OK);
  return wire;
}

std::vector<std::uint8_t> HalfHeader() { return std::vector<std::uint8_t>(kPacketHeaderSize / 2, 0); }

std::vector<std::uint8_t> Garbage() {
  std::vector<std::uint8_t> bytes(200);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

/// What the service does with a misbehaving connection while the others are served.
enum class Outcome {
  kClosedAtOnce,  // garbage: closed without waiting for any timer
  kKeptWaiting,   // a stalled packet or start: left open until its timer runs out
  kHungUp,        // the client went away itself
};

struct Misbehaviour {
  const char* name;
  bool handshake;                                    // goes through the connection procedure first
  std::function<std::vector<std::uint8_t>()> bytes;  // what it sends then
  Outcome outcome;
};

// Each misbehaving connection does its thing while well-behaved clients keep sending and
// asking; the service closes the garbage senders, keeps serving the others and stays up.
TEST_F(GatewayLoadProcess, GarbageAndStalledClientsDoNotHoldUpTheOthers) {
  StartGateway();
  const Misbehaviour misbehaviours[] = {
      {"garbage instead of the start block", false, Garbage, Outcome::kClosedAtOnce},
      {"garbage after the connection procedure", true, Garbage, Outcome::kClosedAtOnce},
      {"half a header, then silence", true, HalfHeader, Outcome::kKeptWaiting},
      {"half a header, then hangs up", true, HalfHeader, Outcome::kHungUp},
      {"a header and part of its payload, then silence", true,
       [] {
         std::vector<std::uint8_t> wire = StatPacket();
         wire.resize(kPacketHeaderSize + 5);
         return wire;
       },
       Outcome::kKeptWaiting},
      {"connects and never starts", false, [] { return std::vector<std::uint8_t>(); }, Outcome::kKeptWaiting},
  };
  std::vector<std::unique_ptr<TestClient>> bad;
  for (const Misbehaviour& misbehaviour : misbehaviours) {
    auto client = std::make_unique<TestClient>(Port());
    ASSERT_TRUE(client->Connected()) << misbehaviour.name;
    if (misbehaviour.handshake) {
      ASSERT_TRUE(client->Handshake()) << misbehaviour.name;
    }
    const std::vector<std::uint8_t> bytes = misbehaviour.bytes();
    if (!bytes.empty()) {
      ASSERT_TRUE(client->SendRaw(bytes)) << misbehaviour.name;
    }
    if (misbehaviour.outcome == Outcome::kHungUp) client->Close();
    bad.push_back(std::move(client));
  }

  constexpr int kGoodClients = 4;
  constexpr int kRounds = 3;
  std::vector<std::unique_ptr<TestClient>> good;
  for (int i = 0; i < kGoodClients; ++i) good.push_back(Connected());
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kGoodClients; ++i) {
      ASSERT_TRUE(SendAccepted(*good[i], MessagesTo({PhoneOf(round * kGoodClients + i)}), Administrator()))
          << "client " << i << " round " << round;
      CSMSList states;
      ASSERT_TRUE(AskStates(*good[i], Administrator(), states)) << "client " << i << " round " << round;
      EXPECT_EQ(states.Count(), static_cast<std::size_t>(round * kGoodClients + i + 1));
    }
  }

  // One loop of the service reads every connection, and the misbehaving ones had sent all
  // they ever will before the good clients connected: the answers above came from passes
  // that had taken in their bytes and checked their timers. The receive and start timers of
  // a running gateway are 30 s: a stalled connection is still open now, and nothing it half
  // sent was taken for a request.
  for (std::size_t i = 0; i < bad.size(); ++i) {
    if (misbehaviours[i].outcome == Outcome::kClosedAtOnce) {
      EXPECT_TRUE(bad[i]->ClosedByPeer()) << misbehaviours[i].name;
    } else if (misbehaviours[i].outcome == Outcome::kKeptWaiting) {
      EXPECT_FALSE(bad[i]->ClosedByPeer(0ms)) << misbehaviours[i].name;
    }
  }
  EXPECT_TRUE(bed_.GatewayRunning());
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT"), kGoodClients * kRounds);
}

}  // namespace
