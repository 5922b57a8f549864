// The gateway's rules as the user runs them: rules, users, actions and tasks written with
// the configuration utility's stores before the service starts, then messages through
// simulated modems. Receive rules by prefix, body and module, the default rule as the
// fallback, send rules by the longest prefix, an action answering a message, a task firing,
// and a number that is not one refused on every way into the queue.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gateway/common/gateway_codes.h"
#include "gateway/store/message_store.h"
#include "gateway/tests/client_process_support.h"
#include "testsupport/gateway_process.h"
#include "configdb/action_store.h"
#include "configdb/device_store.h"
#include "configdb/rule_store.h"
#include "configdb/task_store.h"
#include "configdb/user_store.h"

namespace {

using namespace gateway_test;

constexpr int32_t kAdministrator = 1;
constexpr char kTestActionClass[] = "{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}";
constexpr double kSecondAsDays = 1.0 / 86'400;
constexpr int kMessagesServiceThread = reserved_thread::kMessagesServiceType;

/// The link lists of a rule: modules, users and actions by ID.
RuleLists Links(std::initializer_list<int> module_ids, std::initializer_list<int> user_ids,
                std::initializer_list<int> action_ids = {}) {
  RuleLists lists;
  for (const int id : module_ids) lists.modules.emplace_back().id = id;
  for (const int id : user_ids) lists.users.emplace_back().id = id;
  for (const int id : action_ids) lists.actions.emplace_back().id = id;
  return lists;
}

/// Two devices, a modem on a pseudo-terminal ("A") and one on TCP ("B"), whose modules are
/// in the default rules in that order.
class GatewayRulesProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bed_.Prepare()) << bed_.Problem();
    a_ = bed_.AddSim(SimLink::Pty);
    ASSERT_NE(a_, nullptr) << bed_.Problem();
    b_ = bed_.AddSim(SimLink::Tcp);
    ASSERT_NE(b_, nullptr) << bed_.Problem();
    thread_a_ = bed_.AddDevice("A", a_->AgentConfig());
    thread_b_ = bed_.AddDevice("B", b_->AgentConfig());
    ASSERT_TRUE(thread_a_ != 0 && thread_b_ != 0) << bed_.Problem();
    std::vector<DeviceTreeNode> devices;
    DbError error;
    ASSERT_TRUE(LoadDeviceTree(bed_.Db(), &devices, &error)) << DatabaseErrorText(error);
    for (const DeviceTreeNode& device : devices) module_of_[device.id] = device.modules.at(0).id;
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- gateway log ---\n" << bed_.GatewayLog();
  }

  void StartAndConnect() {
    ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
    ASSERT_TRUE(bed_.WaitForLog("device 'A': connected"));
    ASSERT_TRUE(bed_.WaitForLog("device 'B': connected"));
  }

  int AddUser(const std::string& name) {
    UserRecord user;
    user.name = name;
    user.password = "pw-" + name;
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveUser(bed_.Db(), 0, user, &id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
    return id;
  }

  int AddRecvRule(const std::string& name, const std::string& prefix, const std::string& body, RuleLists lists) {
    RecvRuleRecord rule{name, prefix, body, true, std::move(lists)};
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveRecvRule(bed_.Db(), 0, rule, &id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
    return id;
  }

  int AddSendRule(const std::string& name, const std::string& prefix, RuleLists lists) {
    SendRuleRecord rule{name, prefix, true, std::move(lists)};
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveSendRule(bed_.Db(), 0, rule, &id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
    return id;
  }

  /// An action of the test plug-in with `config`.
  int AddTestAction(const std::string& name, const std::string& config) {
    EXPECT_TRUE(bed_.RegisterPlugin(TELVANE_TEST_PLUGIN)) << bed_.Problem();
    ActionRecord action;
    action.name = name;
    action.class_id = kTestActionClass;
    action.config = config;
    int id = 0;
    DbError error;
    EXPECT_EQ(SaveAction(bed_.Db(), 0, action, &id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
    return id;
  }

  /// The users a received message with `text` was delivered to.
  std::set<int> DeliveredTo(const std::string& text) {
    SqlQuery query(bed_.Db(),
                   "SELECT U.USER_ID FROM SMS_IN AS M, SMS_IN_USERS AS U"
                   " WHERE M.ID = U.MESSAGE_ID AND M.SMS_TEXT = :pText");
    query.BindText(":pText", text);
    DbError error;
    std::set<int> users;
    if (!query.Exec(&error)) return {-1};
    while (query.Next()) users.insert(query.Int("USER_ID"));
    return users;
  }

  /// The device that sent the message to `phone`, or 0.
  int64_t SentBy(const std::string& phone) {
    SqlQuery query(bed_.Db(), "SELECT THREAD_ID AS N FROM SMS_OUT WHERE PHONE = :pPhone AND PROCESS = 3");
    query.BindText(":pPhone", phone);
    DbError error;
    return query.Exec(&error) && query.Next() ? query.Int64("N") : 0;
  }

  GatewayBed bed_;
  SimDevice* a_ = nullptr;
  SimDevice* b_ = nullptr;
  int thread_a_ = 0;
  int thread_b_ = 0;
  std::map<int, int> module_of_;  // module ID by device thread
};

TEST_F(GatewayRulesProcess, ReceiveRulesMatchPrefixBodyAndModuleAndTheDefaultRuleTakesTheRest) {
  const int a = module_of_[thread_a_];
  const int b = module_of_[thread_b_];
  const int alpha = AddUser("alpha");
  const int beta = AddUser("beta");
  const int gamma = AddUser("gamma");
  AddRecvRule("moscow", "+7916", "*", Links({a, b}, {alpha}));
  AddRecvRule("urgent", "+7903", "urgent", Links({a, b}, {beta}));
  AddRecvRule("all of B", "+7", "*", Links({b}, {gamma}));  // "*" and "*" is the default rule's
  ASSERT_FALSE(HasFailure());
  StartAndConnect();
  ASSERT_FALSE(HasFailure());

  struct Case {
    SimDevice* via;
    const char* sender;
    const char* text;
    std::set<int> users;
  } const cases[] = {
      {a_, "+79161110000", "prefix on A", {alpha}},
      {a_, "+79031110000", "urgent: call back", {beta}},
      {a_, "+79031110001", "not pressing", {kAdministrator}},  // prefix without body: default
      {a_, "+79051110000", "nobody's on A", {kAdministrator}},
      {b_, "+79051110000", "nobody's on B", {gamma}},  // a rule of B's module fired: no default
      {b_, "+79161110000", "prefix on B", {alpha, gamma}},
  };
  for (const Case& c : cases) c.via->Receive(c.sender, c.text);
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_IN WHERE STATE = 2", std::size(cases)));
  for (const Case& c : cases) EXPECT_EQ(DeliveredTo(c.text), c.users) << c.text;
}

TEST_F(GatewayRulesProcess, SendRulesPickTheModulesOfTheLongestPrefix) {
  const int a = module_of_[thread_a_];
  const int b = module_of_[thread_b_];
  const int other_user = AddUser("other");
  AddSendRule("operator 903", "+7903", Links({b}, {kAdministrator}));
  AddSendRule("one exchange", "+790355", Links({a}, {kAdministrator}));
  AddSendRule("someone else's", "+7916", Links({b}, {other_user}));
  ASSERT_FALSE(HasFailure());
  std::vector<OutgoingMessage> messages;
  for (const char* phone : {"+79031112233", "+79035551234", "+79161234567"}) {
    OutgoingMessage message;
    message.user_id = kAdministrator;
    message.phone = phone;
    message.text = std::string("to ") + phone;
    messages.push_back(message);
  }
  DbError error;
  ASSERT_TRUE(MessageStore(bed_.Db()).Enqueue(messages, &error)) << DatabaseErrorText(error);
  StartAndConnect();
  ASSERT_FALSE(HasFailure());

  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 3));
  EXPECT_EQ(SentBy("+79031112233"), thread_b_);
  EXPECT_EQ(SentBy("+79035551234"), thread_a_) << "the longer prefix wins";
  // Another user's rule does not apply: the default rule's first module.
  EXPECT_EQ(SentBy("+79161234567"), thread_a_);
  EXPECT_EQ(a_->Count("submit_accepted"), 2);
  EXPECT_EQ(b_->Count("submit_accepted"), 1);
}

TEST_F(GatewayRulesProcess, AnActionsAnswerIsSentBack) {
  const int action = AddTestAction("echo", "");
  AddRecvRule("ping", "*", "ping", Links({module_of_[thread_a_]}, {}, {action}));
  ASSERT_FALSE(HasFailure());
  StartAndConnect();
  ASSERT_FALSE(HasFailure());
  a_->Receive("+79035551234", "ping 1");
  a_->Receive("+79035550000", "no answer for this one");

  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 1));
  // The rule pass has taken the second message as well before its users and answers are read.
  ASSERT_TRUE(bed_.WaitForLog("from +79035550000 delivered to"));
  const std::vector<std::string> accepted = a_->Events("submit_accepted");
  const std::vector<std::string> accepted_b = b_->Events("submit_accepted");
  ASSERT_EQ(accepted.size() + accepted_b.size(), 1u);
  const std::string& answer = accepted.empty() ? accepted_b[0] : accepted[0];
  EXPECT_NE(answer.find("\"number\":\"+79035551234\""), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"text\":\"echo: ping 1\""), std::string::npos) << answer;
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT WHERE ORIGIN = 1 AND ACTION_ID = " +
                        std::to_string(action)),
            1);
  // Without a user of its own the message still reached its rule, and nobody else's queue.
  EXPECT_EQ(DeliveredTo("ping 1"), std::set<int>{});
  EXPECT_EQ(DeliveredTo("no answer for this one"), std::set<int>{kAdministrator});
}

// The test action cannot answer a task (a task gives it no message), so the task's runs are
// seen by a configuration the action refuses: every run logs the action's failure.
TEST_F(GatewayRulesProcess, APeriodicTaskRunsItsActionEveryPeriod) {
  const int action = AddTestAction("tick", "<not a document");
  TaskRecord task;
  task.name = "every second";
  task.type = TaskType::kPeriodic;
  task.date_start = LocalDayCountNow() - 1;
  task.task_time = kSecondAsDays;
  task.actions.emplace_back().id = action;
  int task_id = 0;
  DbError error;
  ASSERT_EQ(SaveTask(bed_.Db(), 0, task, &task_id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();

  ASSERT_TRUE(bed_.WaitForLog("action 'tick': failed", 15s, 3));
  EXPECT_EQ(bed_.StopGateway(), 0);
}

// ESC ends the PDU a modem waits for after its prompt, and what follows runs as a command
// line: whichever way such a number comes in, nothing of it reaches a device, and the
// devices still send the next good message.
TEST_F(GatewayRulesProcess, NoWayIntoTheQueueLetsANumberThatIsNotOneReachADevice) {
  const std::string injected = "+7916\x1b" "AT+CMGD=1,4";
  const std::string printed = "\"+7916\\x1BAT+CMGD=1,4\" was not queued";
  const std::string misdirected = "<SMSACTION to=\"+7916&#27;AT+CMGD=1,4\"/>";
  AddRecvRule("ping", "*", "ping",
              Links({module_of_[thread_a_]}, {}, {AddTestAction("answer", misdirected)}));
  TaskRecord task;
  task.name = "at start";
  task.type = TaskType::kOnServiceStart;
  task.date_start = LocalDayCountNow() - 1;
  task.actions.emplace_back().id = AddTestAction("greeting", misdirected);
  int task_id = 0;
  DbError error;
  ASSERT_EQ(SaveTask(bed_.Db(), 0, task, &task_id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
  ASSERT_TRUE(bed_.SetParam(kMessagesServiceThread, "SMSSendFromDB", "1")) << bed_.Problem();
  ASSERT_TRUE(bed_.SetParam(kMessagesServiceThread, "SMSSendFromDBTime", "1")) << bed_.Problem();
  ASSERT_FALSE(HasFailure());
  StartAndConnect();
  ASSERT_FALSE(HasFailure());

  const auto submit_row = [&](const std::string& phone) {
    SqlQuery insert(bed_.Db(), "INSERT INTO SMS_SUBMIT (PHONE, SMS_TEXT) VALUES (:pPhone, 'hello')");
    DbError failure;
    EXPECT_TRUE(insert.BindText(":pPhone", phone).Exec(&failure)) << DatabaseErrorText(failure);
  };
  struct EntryPath {
    const char* name;
    std::function<void()> bring;    // hands the number to the gateway
    std::function<bool()> refused;  // waits for the gateway's refusal
  };
  const EntryPath paths[] = {
      {"a client's SMS_SEND",
       [&] {
         TestClient client(static_cast<std::uint16_t>(bed_.ClientPort()));
         ASSERT_TRUE(client.Handshake());
         Packet reply;
         ASSERT_TRUE(client.Ask(SMS_SEND, MessagesTo({"+79161234567", injected}), Administrator(), reply));
         std::u16string text;
         int32_t code = 0;
         ASSERT_EQ(reply.header.Command, SMS_ERROR);
         ASSERT_EQ(ReadErrorPayload(reply.payload, text, code), S_OK);
         EXPECT_EQ(code, CLIENT_E_BAD_PHONE);
       },
       [] { return true; }},
      {"the submit table", [&] { submit_row(injected); },
       [&] {
         return bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 2 AND ERRCODE = " +
                                       std::to_string(GATEWAY_E_BAD_PHONE),
                                   1);
       }},
      {"an action's answer", [&] { a_->Receive("+79035551234", "ping"); },
       [&] { return bed_.WaitForLog("action 'answer': a message to " + printed); }},
      {"a start task's run", [] {},
       [&] {
         return bed_.WaitForLog("action 'greeting': a message to " + printed +
                                ": the phone is not a number (run by task 'at start')");
       }},
  };
  for (const EntryPath& path : paths) {
    SCOPED_TRACE(path.name);
    path.bring();
    EXPECT_TRUE(path.refused());
  }

  submit_row("+79161234567");
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 1));
  std::vector<std::string> accepted = a_->Events("submit_accepted");
  const std::vector<std::string> accepted_b = b_->Events("submit_accepted");
  accepted.insert(accepted.end(), accepted_b.begin(), accepted_b.end());
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_NE(accepted[0].find("\"number\":\"+79161234567\""), std::string::npos) << accepted[0];
  EXPECT_TRUE(a_->Events("submit_refused").empty());
  EXPECT_TRUE(b_->Events("submit_refused").empty());
  // The refused row and the good one; nothing of the client's request, the action or the task.
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT"), 2);
}

}  // namespace
