// The gateway's clients as the user meets them: TelvanePush as a real program in every mode
// against TelvaneGateway as a real process, its refusals and the stopped service, the way
// a received message reaches its user, two clients at once, and a restart between sending
// and asking for the states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/text_file.h"
#include "db/config_schema.h"
#include "gateway/common/message_records.h"
#include "gateway/tests/client_process_support.h"
#include "push/push_texts.h"
#include "testsupport/scoped_env.h"

namespace {

using namespace gateway_test;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kAccessDeniedText = "Access denied: wrong user name or password.";
constexpr std::string_view kTooManyPartsText = "A message has more parts than the service accepts.";
constexpr std::int32_t kNoRouteCode = static_cast<std::int32_t>(0xC9000009);

/// How TelvanePush ends an error line.
std::string ErrorLine(std::string_view text) { return std::string(text) + "\n\n"; }

/// TelvanePush's stat line of message `id` to `phone` with state `state`.
std::string StatLine(std::int64_t id, const std::string& phone, const std::string& state) {
  return "ID:" + std::to_string(id) + " Phone:" + phone + " " + state + "\n";
}

class GatewayClientsProcess : public ClientProcessTest {
 protected:
  /// The texts queued for `phone`, oldest first, each with its user's ID in front ("1:text").
  std::vector<std::string> Queued(const std::string& phone) {
    SqlQuery query(bed_.Db(),
                   "SELECT USER_ID, SMS_TEXT FROM SMS_OUT WHERE PHONE = :pPhone ORDER BY ID");
    query.BindText(":pPhone", phone);
    DbError error;
    std::vector<std::string> texts;
    if (!query.Exec(&error)) return {"(query failed: " + DatabaseErrorText(error) + ")"};
    while (query.Next()) texts.push_back(query.Text("USER_ID") + ":" + query.Text("SMS_TEXT"));
    return texts;
  }

  std::int64_t IdOf(const std::string& phone) {
    return bed_.Number("SELECT ID AS N FROM SMS_OUT WHERE PHONE = '" + phone + "'");
  }

  /// Puts the row of `phone` into state `process` with `errcode` and `errmsg`.
  void SetState(const std::string& phone, int process, std::int32_t errcode, const std::string& errmsg) {
    SqlQuery update(bed_.Db(),
                    "UPDATE SMS_OUT SET PROCESS = :pProcess, ERRCODE = :pCode, ERRMSG = :pText"
                    " WHERE PHONE = :pPhone");
    update.BindInt(":pProcess", process).BindInt(":pCode", errcode).BindText(":pText", errmsg);
    update.BindText(":pPhone", phone);
    DbError error;
    ASSERT_TRUE(update.Exec(&error)) << DatabaseErrorText(error);
  }

  std::int64_t OutCount() { return bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT"); }
};

struct InputCase {
  const char* name;
  std::vector<std::string> command;  // the file's path follows when `file` is set
  std::string file;                  // in the ANSI code page (Windows-1251)
  std::vector<std::pair<std::string, std::string>> queued;  // phone and text, UTF-8
};

// Every way TelvanePush reads its messages ends in the same queue, texts converted from the
// terminal's or the ANSI code page to what the database keeps.
TEST_F(GatewayClientsProcess, EveryInputModeQueuesWhatItReads) {
  const ScopedEnv utf8_terminal("LC_ALL", "C.UTF-8");
  StartGateway();
  const InputCase cases[] = {
      {"message",
       {"message", "+79160000001,+79160000002"},
       "",
       {{"+79160000001", "Привет"}, {"+79160000002", "Привет"}}},
      {"file",
       {"file", "+79160000003"},
       "\xCF\xF0\xE8\xE2\xE5\xF2\r\nline two",
       {{"+79160000003", "Привет\nline two"}}},
      {"batch document",
       {"batch"},
       "<MESSAGES><MESSAGE phone=\"+79160000004\" sms_text=\"\xC7\xE0\xEB 2\"/>"
       "<MESSAGE phone=\"+79160000005\" sms_text=\"five\"/></MESSAGES>",
       {{"+79160000004", "Зал 2"}, {"+79160000005", "five"}}},
      {"batch lines",
       {"batch"},
       "+79160000006 first line\r\n+79160000007;\xE2\xF2\xEE\xF0\xE0\xFF",
       {{"+79160000006", "first line\r\n"}, {"+79160000007", "вторая"}}},
  };
  for (const InputCase& input : cases) {
    std::vector<std::string> args = input.command;
    if (input.command.front() == "message") {
      args.push_back("Привет");
    } else {
      const std::filesystem::path file = bed_.Dir() / "input.txt";
      ASSERT_EQ(WriteFileBytes(file, input.file), S_OK);
      args.push_back(file.string());
    }
    const ProcessResult result = Push(args);
    EXPECT_EQ(result.exit_code, kExitDone) << input.name;
    for (const auto& [phone, text] : input.queued) {
      EXPECT_EQ(Queued(phone), std::vector<std::string>{"1:" + text}) << input.name;
      EXPECT_THAT(result.out, HasSubstr(StatLine(IdOf(phone), phone, "IN QUERY...")))
          << input.name << "\n" << result.out;
    }
  }
  EXPECT_EQ(bed_.Number("SELECT TOTAL_SEND AS N FROM SMS_USERS WHERE ID = 1"), 7);
}

// The state list shows every state the service keeps; clear takes out only what is finished.
TEST_F(GatewayClientsProcess, StatShowsEveryStateAndClearTakesOutTheFinished) {
  StartGateway();
  const std::string phones = "+79160000011,+79160000012,+79160000013,+79160000014";
  ASSERT_EQ(Push({"message", phones, "states"}).exit_code, kExitDone);
  SetState("+79160000011", out_process::kFinished, 0, "");
  SetState("+79160000012", out_process::kFinished, kNoRouteCode, "no route");
  SetState("+79160000013", out_process::kSending, 0, "");

  ProcessResult result = Push({"stat"});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out,
              EndsWith(StatLine(IdOf("+79160000011"), "+79160000011", "SENDED") +
                       StatLine(IdOf("+79160000012"), "+79160000012", "ERROR [0xC9000009] no route") +
                       StatLine(IdOf("+79160000013"), "+79160000013", "PROCESSING...") +
                       StatLine(IdOf("+79160000014"), "+79160000014", "IN QUERY...")));

  result = Push({"clear"});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(std::string(kClearQueryText) + std::string(kConfirmedText)));

  result = Push({"stat"});
  EXPECT_THAT(result.out, Not(HasSubstr("+79160000011")));
  EXPECT_THAT(result.out, Not(HasSubstr("+79160000012")));
  EXPECT_THAT(result.out, EndsWith(StatLine(IdOf("+79160000013"), "+79160000013", "PROCESSING...") +
                                   StatLine(IdOf("+79160000014"), "+79160000014", "IN QUERY...")));
  EXPECT_EQ(OutCount(), 4) << "confirming hides a message from the list, it does not delete it";
}

// A refused logon prints the service's text, stores nothing and still ends with exit code 0.
TEST_F(GatewayClientsProcess, RefusedLogonPrintsTheServiceText) {
  StartGateway();
  const struct {
    const char* user;
    const char* password;
  } logons[] = {{"SMS", "wrong"}, {"SMS", ""}, {"nobody", kAdminPassword}};
  for (const auto& logon : logons) {
    const ProcessResult result = Push({"message", "+79160000021", "hello"}, logon.user, logon.password);
    EXPECT_EQ(result.exit_code, kExitDone) << logon.user << "/" << logon.password;
    EXPECT_THAT(result.out, EndsWith(ErrorLine(kAccessDeniedText))) << logon.user << "/" << logon.password;
  }
  EXPECT_EQ(OutCount(), 0);
}

// SMSSendMaxPartMsg reaches the running service: a text cut into as many parts as it allows
// is queued, one part more is refused as a whole with the service's text.
TEST_F(GatewayClientsProcess, TooManyPartsIsRefusedWithTheServiceText) {
  const std::int64_t client_thread = bed_.Number(
      "SELECT ID AS N FROM THREADS WHERE TYPE_ID = " + std::to_string(reserved_thread::kClientServiceType));
  ASSERT_GT(client_thread, 0);
  ASSERT_TRUE(bed_.SetParam(static_cast<int>(client_thread), "SMSSendMaxPartMsg", "2")) << bed_.Problem();
  StartGateway();

  ProcessResult result = Push({"message", "+79160000031", std::string(2 * 152, 'a')});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, HasSubstr("Phone:+79160000031 IN QUERY..."));
  EXPECT_EQ(OutCount(), 2);

  result = Push({"message", "+79160000032", std::string(2 * 152 + 1, 'b')});
  EXPECT_EQ(result.exit_code, kExitDone);
  // The state list, answered as well, may arrive together with the refusal; the sender then
  // prints it after the error line.
  EXPECT_THAT(result.out, HasSubstr("]\n\n" + ErrorLine(kTooManyPartsText)));
  EXPECT_THAT(result.out, Not(HasSubstr("+79160000032")));
  EXPECT_EQ(OutCount(), 2);
}

// Once the service has stopped, the port is refused: the unreachable text at once (the exit
// code stays 0, as after any other conversation).
TEST_F(GatewayClientsProcess, StoppedGatewayIsUnreachable) {
  StartGateway();
  ASSERT_THAT(Push({"stat"}).out, EndsWith(std::string(kQueryEmptyText) + "\n"));
  ASSERT_EQ(bed_.StopGateway(), 0);
  const ProcessResult result = Push({"message", "+79160000041", "hello", "/T=30"});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(ErrorLine(kUnreachableText)));
  EXPECT_THAT(result.out, Not(HasSubstr(kTimeoutText)));
  EXPECT_EQ(OutCount(), 0);
}

// A message that arrives at a modem is delivered to the user the default receive rule links
// (the administrator), handed out by SMS_RECV until it is confirmed, and counted once.
TEST_F(GatewayClientsProcess, ReceivedMessageReachesTheLinkedUserUntilConfirmed) {
  SimDevice* sim = bed_.AddSim(SimLink::Pty);
  ASSERT_NE(sim, nullptr) << bed_.Problem();
  ASSERT_NE(bed_.AddDevice("Modem", sim->AgentConfig()), 0) << bed_.Problem();
  ASSERT_NE(AddUser("web", "webpw"), 0);
  StartGateway();
  sim->Receive("+79035551234", "Встреча в 15:30, зал 2");
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_IN_USERS WHERE USER_ID = 1", 1));

  std::unique_ptr<TestClient> client = Connected();
  Packet reply;
  ASSERT_TRUE(client->Ask(SMS_RECV, u"", {u"web", u"webpw"}, reply));
  EXPECT_EQ(reply.header.Command, SMS_RECV);
  EXPECT_TRUE(reply.payload.empty()) << "a user the rule does not link gets nothing";

  ASSERT_TRUE(client->Ask(SMS_RECV, u"", Administrator(), reply));
  ASSERT_EQ(reply.header.Command, SMS_RECV);
  CSMSList received;
  ASSERT_EQ(ReadListPayload(reply.payload, received), S_OK);
  ASSERT_EQ(received.Count(), 1u);
  EXPECT_EQ(received.At(0)->phone, u"+79035551234");
  EXPECT_EQ(received.At(0)->sms_text, u"Встреча в 15:30, зал 2");
  EXPECT_EQ(received.username, u"SMS") << "the reply can be confirmed as it is";

  // Not taken yet: asking again hands it out again.
  ASSERT_TRUE(client->Ask(SMS_RECV, u"", Administrator(), reply));
  EXPECT_FALSE(reply.payload.empty());
  const std::vector<std::uint8_t> confirmation = reply.payload;
  ASSERT_TRUE(client->SendRequest(SMS_RECV_CONFIRM, confirmation));
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ(reply.header.Command, SMS_RECV_CONFIRM);
  EXPECT_EQ(bed_.Number("SELECT TAKEN AS N FROM SMS_IN_USERS WHERE USER_ID = 1"), 1);
  EXPECT_EQ(bed_.Number("SELECT TOTAL_RECV AS N FROM SMS_USERS WHERE ID = 1"), 1);

  ASSERT_TRUE(client->Ask(SMS_RECV, u"", Administrator(), reply));
  EXPECT_EQ(reply.header.Command, SMS_RECV);
  EXPECT_TRUE(reply.payload.empty());
  // A second confirmation of the same message counts nothing.
  ASSERT_TRUE(client->SendRequest(SMS_RECV_CONFIRM, confirmation));
  ASSERT_TRUE(client->ReadReply(reply));
  EXPECT_EQ(bed_.Number("SELECT TOTAL_RECV AS N FROM SMS_USERS WHERE ID = 1"), 1);
}

// Two users send at the same moment, several times over; each sees exactly their own queue.
TEST_F(GatewayClientsProcess, TwoClientsAtOnceEachSeeTheirOwnQueue) {
  const int web = AddUser("web", "webpw");
  ASSERT_GT(web, 1);
  StartGateway();
  constexpr int kRounds = 3;
  std::vector<ProcessResult> admin_runs(kRounds);
  std::vector<ProcessResult> web_runs(kRounds);
  for (int round = 0; round < kRounds; ++round) {
    std::thread other([&] {
      web_runs[round] = Push({"message", "+7902000000" + std::to_string(round), "web"}, "web", "webpw");
    });
    admin_runs[round] = Push({"message", "+7901000000" + std::to_string(round), "admin"});
    other.join();
  }
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(admin_runs[round].exit_code, kExitDone);
    EXPECT_EQ(web_runs[round].exit_code, kExitDone);
    const std::string number = std::to_string(round);
    EXPECT_THAT(admin_runs[round].out, HasSubstr("Phone:+7901000000" + number + " IN QUERY..."));
    EXPECT_THAT(web_runs[round].out, HasSubstr("Phone:+7902000000" + number + " IN QUERY..."));
    EXPECT_THAT(admin_runs[round].out, Not(HasSubstr("Phone:+7902")));
    EXPECT_THAT(web_runs[round].out, Not(HasSubstr("Phone:+7901")));
  }
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT WHERE USER_ID = 1 AND PHONE LIKE '+7901%'"),
            kRounds);
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT WHERE USER_ID = " + std::to_string(web) +
                        " AND PHONE LIKE '+7902%'"),
            kRounds);
  EXPECT_EQ(bed_.Number("SELECT TOTAL_SEND AS N FROM SMS_USERS WHERE ID = " + std::to_string(web)), kRounds);
}

enum class Ending { kStop, kKill };

const char* EndingName(Ending ending) { return ending == Ending::kStop ? "Stop" : "Kill"; }
void PrintTo(Ending ending, std::ostream* out) { *out << EndingName(ending); }

class GatewayRestartProcess : public GatewayClientsProcess, public ::testing::WithParamInterface<Ending> {};

// What the service acknowledged is in the database: neither a clean stop nor a kill between
// SMS_SEND and SMS_SEND_STAT loses a message, and the service serves the same port again.
TEST_P(GatewayRestartProcess, RestartBetweenSendAndStatLosesNothing) {
  StartGateway();
  std::vector<std::string> phones;
  for (int i = 0; i < 20; ++i) phones.push_back("+791700000" + std::to_string(10 + i));
  std::unique_ptr<TestClient> sender = Connected();
  const std::vector<std::string> first(phones.begin(), phones.begin() + 10);
  const std::vector<std::string> second(phones.begin() + 10, phones.end());
  ASSERT_TRUE(SendAccepted(*sender, MessagesTo(first), Administrator()));
  ASSERT_TRUE(SendAccepted(*sender, MessagesTo(second, u"Привет"), Administrator()));

  if (GetParam() == Ending::kStop) {
    ASSERT_EQ(bed_.StopGateway(), 0);
  } else {
    bed_.KillGateway();
  }
  EXPECT_TRUE(sender->ClosedByPeer(1s));
  StartGateway();

  std::unique_ptr<TestClient> asker = Connected();
  CSMSList states;
  ASSERT_TRUE(AskStates(*asker, Administrator(), states));
  EXPECT_EQ(PhonesOf(states), std::multiset<std::string>(phones.begin(), phones.end()));
  for (std::size_t i = 0; i < states.Count(); ++i) {
    EXPECT_EQ(states.At(i)->process, out_process::kQueued) << i;
    EXPECT_EQ(states.At(i)->sms_text, i < 10 ? u"hello" : u"Привет") << i;
  }
  EXPECT_EQ(bed_.Number("SELECT TOTAL_SEND AS N FROM SMS_USERS WHERE ID = 1"), 20);
}

INSTANTIATE_TEST_SUITE_P(Endings, GatewayRestartProcess, ::testing::Values(Ending::kStop, Ending::kKill),
                         [](const auto& ending) { return std::string(EndingName(ending.param)); });

}  // namespace
