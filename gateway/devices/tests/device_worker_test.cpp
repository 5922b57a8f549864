// The device worker against the real AT phone agent, the simulator process and a real
// SQLite database: sending with the status report, receiving with the delete after the
// commit, a refused send, a lost and returning device, and an agent that cannot be made.
#include "gateway/devices/device_worker.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/result_codes.h"
#include "db/sql_query.h"
#include "gateway/store/message_schema.h"
#include "gateway/devices/tests/device_test_support.h"
#include "testsupport/config_test_database.h"
#include "testsupport/scoped_env.h"

namespace {

using telvane::test::WaitUntil;

// These describe the test device's one module: its thread, module id, module number and send rule,
// all shared by the router and StartWorker.
constexpr int32_t kThread = 2;
constexpr int32_t kModuleId = 5;
constexpr int32_t kModuleNum = 1;
constexpr int32_t kRule = 1;

/// Sends everything through the test's one module while its device is connected.
class OneModuleRouter : public SendRouter {
 public:
  // Nothing is chosen while the device's thread is not connected, so messages queued during a loss
  // stay queued until it returns.
  std::optional<ModuleChoice> Choose(const OutgoingMessage&,
                                     const DeviceAvailability& devices) const override {
    if (!devices.IsConnected(kThread)) return std::nullopt;
    return ModuleChoice{kThread, kModuleId, kModuleNum, kRule};
  }
};

/// The log lines, kept for the test to read.
class LogLines {
 public:
  // The writer runs on the worker's thread while the test reads from its own, so both sides take
  // the mutex.
  GatewayLog::LineWriter Writer() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  bool Holds(std::string_view text) {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class DeviceWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of its own per test: the driver manager may keep what it read of a name.
    static int tests = 0;
    settings_ = FreshDatabaseSettings(DbEngine::SQLite, odbc_, "Telvane3_" + std::to_string(++tests), dir_);
    DbError error;
    db_ = DbConnection::Open(settings_, &error);
    ASSERT_NE(db_, nullptr) << DatabaseErrorText(error);
    // The configuration tables come first, then the message tables that MessageStore and Out use.
    ASSERT_TRUE(BuildConfigDatabase(*db_, DbEngine::SQLite, &error)) << DatabaseErrorText(error);
    for (const std::string& statement : MessageSchemaStatements(DbEngine::SQLite))
      ASSERT_TRUE(SqlQuery(*db_, statement).Exec(&error)) << DatabaseErrorText(error);
    // The port is mapped to link_ before any simulator exists; each simulator started later
    // creates the link at that same path.
    RegisterModem(link_);
  }

  void TearDown() override {
    // Tests that never start a worker leave worker_ null.
    if (worker_) worker_->Stop();
  }

  // Every simulator uses the same link, log and spool, so a restarted one takes over the old link
  // and adds to the same log; faults are passed as extra arguments.
  void StartSim(std::vector<std::string> faults = {}) {
    sim_ = std::make_unique<DeviceSimProcess>(link_, dir_ / "sim.jsonl", spool_, std::move(faults));
    ASSERT_TRUE(sim_->Ready());
  }

  // The class identifier can be overridden so that a test can give one that nothing registered.
  void StartWorker(std::string class_id = kATPhoneClass) {
    DeviceSetup device{kThread, "Modem 1", std::move(class_id), kSimAgentConfig, 1033,
                       {{kModuleId, kModuleNum}}};
    // Short polls and a backoff capped at 400 ms keep reconnects and retries well inside
    // kDeviceWait.
    DeviceWorkerSettings times{.poll_interval = 50ms, .queue_interval = 50ms,
                               .first_backoff = 100ms, .longest_backoff = 400ms};
    worker_ = std::make_unique<DeviceWorker>(device, router_, devices_, settings_, log_, times);
    worker_->Start();
  }

  int64_t Enqueue(const std::string& text) {
    std::vector<OutgoingMessage> messages(1);
    messages[0].user_id = 1;
    messages[0].phone = "+79161234567";
    messages[0].text = text;
    DbError error;
    EXPECT_TRUE(MessageStore(*db_).Enqueue(messages, &error)) << DatabaseErrorText(error);
    // Wake lets the worker look at the queue at once instead of waiting out queue_interval.
    worker_->Wake();
    return messages[0].id;
  }

  /// The SMS_OUT row `id` as the test reads it.
  struct OutRow {
    int32_t process = -1;
    int32_t errcode = 0;
    int32_t handle = 0;
    std::string errmsg;
  };
  // A failed query or a missing row gives the default row, whose process is -1, so a wait on a
  // process value keeps polling.
  OutRow Out(int64_t id) {
    SqlQuery query(*db_, "SELECT PROCESS, ERRCODE, HANDLE, ERRMSG FROM SMS_OUT WHERE ID=:pID");
    query.BindInt(":pID", static_cast<int32_t>(id));
    DbError error;
    if (!query.Exec(&error) || !query.Next()) return {};
    return {query.Int("PROCESS"), query.Int("ERRCODE"), query.Int("HANDLE"), query.Text("ERRMSG")};
  }

  TempDir dir_;
  // registry_, link_ and spool_ are built from dir_, so they must stay declared after it; in the
  // same way, log_ must follow lines_.
  ScopedTestRegistry registry_{dir_.path().string()};
  telvane::test::OdbcTestEnvironment odbc_;
  ConnectionSettings settings_;
  std::unique_ptr<DbConnection> db_;
  std::filesystem::path link_ = dir_.path() / "modem";
  std::filesystem::path spool_ = dir_.path() / "spool";
  std::unique_ptr<DeviceSimProcess> sim_;
  OneModuleRouter router_;
  DeviceAvailability devices_;
  LogLines lines_;
  GatewayLog log_{kLogLevelAll, lines_.Writer()};
  std::unique_ptr<DeviceWorker> worker_;
};

TEST_F(DeviceWorkerTest, SentMessageIsFinishedByItsStatusReport) {
  StartSim();
  StartWorker();
  // The test waits for the connection first, because the router chooses no module until the device
  // is connected.
  ASSERT_TRUE(WaitUntil([&] { return devices_.IsConnected(kThread); }, kDeviceWait));
  const int64_t id = Enqueue("Hi");
  // A message reaches kDelivered only once its status report has been stored, which is later than
  // the send itself.
  ASSERT_TRUE(WaitUntil([&] { return Out(id).process == out_process::kDelivered; }, kDeviceWait));
  EXPECT_EQ(Out(id).handle, kFirstReference);
  EXPECT_EQ(Out(id).errcode, 0);
  EXPECT_EQ(sim_->Count("submit_accepted"), 1);
  // The report was stored, then deleted from the modem.
  EXPECT_TRUE(WaitUntil([&] { return sim_->Count("message_deleted") == 1; }, kDeviceWait));
}

TEST_F(DeviceWorkerTest, IncomingMessageIsStoredThenDeletedFromTheModem) {
  StartSim();
  StartWorker();
  SpoolIncoming(spool_, "a.sms", "+79031112233", "Привет");
  // The modem's delete is the last step of receiving, so once it is seen the row must already be
  // in SMS_IN.
  ASSERT_TRUE(WaitUntil([&] { return sim_->Count("message_deleted") == 1; }, kDeviceWait));
  SqlQuery query(*db_, "SELECT PHONE, SMS_TEXT, THREAD_ID, MODULE_ID, STATE FROM SMS_IN");
  DbError error;
  ASSERT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.Text("PHONE"), "+79031112233");
  EXPECT_EQ(query.Text("SMS_TEXT"), "Привет");
  EXPECT_EQ(query.Int("THREAD_ID"), kThread);
  EXPECT_EQ(query.Int("MODULE_ID"), kModuleId);
  EXPECT_EQ(query.Int("STATE"), in_state::kReady);
  EXPECT_FALSE(query.Next());  // stored once, although the modem was polled again
}

TEST_F(DeviceWorkerTest, RefusedSendIsFinishedWithTheCodeAndTheAgentsText) {
  StartSim({"--fail-submits", "3"});  // the agent's three attempts all get error 500
  StartWorker();
  const int64_t id = Enqueue("Hi");
  ASSERT_TRUE(WaitUntil([&] { return Out(id).process == out_process::kFinished; }, kDeviceWait));
  const OutRow row = Out(id);
  // The stored code is the device's error 500 turned into a result code, and the stored text must
  // equal what a fresh agent gives for that code.
  EXPECT_EQ(row.errcode, DeviceErrorCode(500));
  std::unique_ptr<AgentHost> host;
  ASSERT_EQ(AgentHost::Create(kATPhoneClass, 1033, &host), S_OK);
  EXPECT_EQ(row.errmsg, host->ResultText(DeviceErrorCode(500)));
  // No submit was accepted, so the simulator's log holds none.
  EXPECT_EQ(sim_->Count("submit_accepted"), 0);
}

TEST_F(DeviceWorkerTest, LostModemIsReconnectedWhenItReturns) {
  StartSim();
  StartWorker();
  ASSERT_TRUE(WaitUntil([&] { return devices_.IsConnected(kThread); }, kDeviceWait));
  // Killing the simulator removes the link as a crash would, and the worker must then notice the
  // loss and mark the thread as disconnected.
  sim_->Kill();
  ASSERT_TRUE(WaitUntil([&] { return !devices_.IsConnected(kThread); }, kDeviceWait));
  EXPECT_TRUE(lines_.Holds("device lost"));

  const int64_t id = Enqueue("while away");  // waits: no connected module can take it
  // The new simulator comes up on the same link and numbers its submits from the start again,
  // which is why the queued message gets kFirstReference.
  StartSim();
  ASSERT_TRUE(WaitUntil([&] { return devices_.IsConnected(kThread); }, kDeviceWait));
  ASSERT_TRUE(WaitUntil([&] { return Out(id).handle == kFirstReference; }, kDeviceWait));
  EXPECT_EQ(sim_->Count("submit_accepted"), 1);
}

TEST_F(DeviceWorkerTest, AgentThatCannotBeMadeIsLoggedAndRetried) {
  StartWorker("{00000000-0000-0000-0000-00000000BAD1}");
  // The creation failure should appear well within 5 seconds, and the device must stay
  // unconnected.
  ASSERT_TRUE(WaitUntil([&] { return lines_.Holds("cannot create the agent"); }, 5s));
  EXPECT_FALSE(devices_.IsConnected(kThread));
  worker_->Stop();  // returns although the worker never had an agent
}

}  // namespace
