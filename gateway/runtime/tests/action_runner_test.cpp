// Actions run through the component layer with the test action plug-in, which answers each
// message it is given with a copy behind a configurable prefix.
#include "gateway/runtime/action_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sms_interfaces.h"
#include "platform/com_create.h"
#include "platform/shared_library.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The class that the plug-in registers in SetUp through DllRegisterServer.
constexpr const char* kTestActionClass = "{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}";
// A class that is never registered, so creating it fails with REGDB_E_CLASSNOTREG.
constexpr const char* kUnregisteredClass = "{00000000-1111-2222-3333-444444444444}";
// An element that is never closed, which the plug-in refuses in SetConfigStr.
constexpr const char* kBadConfig = "<SMSACTION";

using EntryPoint = HRESULT (*)();

// The fields go in the same order as in LoadActionTable: ID, name, class, configuration, enabled =
// true, exec_time = 2. The default configuration sets the reply prefix to "re: ".
ActionConfig TestAction(int32_t id, std::string config = "<SMSACTION prefix=\"re: \"/>") {
  return {id, "Echo " + std::to_string(id), kTestActionClass, std::move(config), true, 2};
}

IncomingMessage Trigger(std::string phone = "+79161234567") {
  IncomingMessage message;
  message.id = 41;
  message.phone = std::move(phone);
  // The text mixes non-ASCII letters with angle brackets, and the first test expects it back
  // unchanged behind the prefix.
  message.text = "Привет <мир>";
  message.time_received = 45292.5;
  message.sc_time = 45292.25;
  // The group fields 9/2/1 are distinct, so the first test can show that each one comes back in
  // its own field.
  message.group_id = 9;
  message.group_count = 2;
  message.group_index = 1;
  return message;
}

/// What the runner hands on and what it logs, with waits for both.
class Collector {
 public:
  // Only the blocked action's callback signals entered_ and then waits on release_; it does this
  // before taking the mutex, so the other workers can still record their output meanwhile.
  ActionOutput Output() {
    return [this](const ActionJob& job, std::vector<OutgoingMessage> messages) {
      if (job.action.id == blocked_action_) {
        entered_.set_value();
        release_.wait();
      }
      std::lock_guard lock(mutex_);
      for (OutgoingMessage& message : messages) messages_.push_back(std::move(message));
      changed_.notify_all();
    };
  }

  GatewayLog::LineWriter Writer() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
    };
  }

  /// Makes the output of action `id` wait inside the callback until Release().
  void Block(int32_t id) { blocked_action_ = id; }
  // Each promise can be set only once, so a Collector supports a single Block, WaitUntilBlocked
  // and Release cycle.
  void WaitUntilBlocked() { entered_.get_future().wait(); }
  void Release() { release_promise_.set_value(); }

  void WaitForMessages(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return messages_.size() >= count; });
  }
  void WaitForLines(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return lines_.size() >= count; });
  }

  std::vector<OutgoingMessage> Messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<OutgoingMessage> messages_;
  std::vector<std::string> lines_;
  int32_t blocked_action_ = 0;
  std::promise<void> entered_;
  std::promise<void> release_promise_;
  // The future is shared so that the wait inside the callback works from whichever worker thread
  // runs the blocked action.
  std::shared_future<void> release_ = release_promise_.get_future().share();
};

class ActionRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test plug-in's library path comes from the build through TELVANE_TEST_PLUGIN;
    // registering it writes into the ScopedTestRegistry over dir_.
    library_ = SharedLibrary::Open(TELVANE_TEST_PLUGIN, nullptr);
    ASSERT_TRUE(library_.has_value());
    ASSERT_EQ(reinterpret_cast<EntryPoint>(library_->Symbol("DllRegisterServer"))(), S_OK);
  }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before the registry uses its path, and
  // the registry exists before SetUp registers the plug-in.
  ScopedTestRegistry registry_{dir_.path().string()};
  std::optional<SharedLibrary> library_;
  Collector collected_;
  // The log is declared after the collector, so the collector outlives the writer that points into
  // it.
  GatewayLog log_{kLogLevelAll, collected_.Writer()};
};

TEST_F(ActionRunnerTest, ARuleRunQueuesWhatTheActionReturns) {
  ActionRunner runner(log_, collected_.Output(), {.threads = 2, .language = LANG_ENGLISH_US});
  runner.Submit({TestAction(7), Trigger(), MessageOrigin::Action});
  // WaitIdle returns only after the output callback has run, so Messages() can be read without
  // waiting.
  runner.WaitIdle();

  const std::vector<OutgoingMessage> messages = collected_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].phone, "+79161234567");
  EXPECT_EQ(messages[0].text, "re: Привет <мир>");
  EXPECT_EQ(messages[0].origin, MessageOrigin::Action);
  EXPECT_EQ(messages[0].action_id, 7);
  // The output of an action has no user (0) and is handed on as queued.
  EXPECT_EQ(messages[0].user_id, 0);
  EXPECT_EQ(messages[0].process, out_process::kQueued);
  // The triggering message's group fields reached the action and came back.
  EXPECT_EQ(messages[0].group_id, 9);
  EXPECT_EQ(messages[0].group_count, 2);
  EXPECT_EQ(messages[0].group_index, 1);
  EXPECT_THAT(collected_.Lines(), IsEmpty());
}

TEST_F(ActionRunnerTest, ATaskRunGivesAnEmptyDocument) {
  // The vector starts with one message, so an empty result shows that RunAction replaces the
  // contents and a task run with no trigger produces nothing.
  std::vector<OutgoingMessage> messages{OutgoingMessage{}};
  EXPECT_EQ(RunAction({TestAction(3), std::nullopt, MessageOrigin::Task}, LANG_ENGLISH_US, log_,
                      &messages),
            S_OK);
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(collected_.Lines(), IsEmpty());
}

// What an action or a task returns is queued only to phone numbers: anything else could reach
// a modem as a command line. The one warning names the action, the task and the number in a
// form that keeps it on its line.
TEST_F(ActionRunnerTest, MessagesToNumbersThatAreNotNumbersAreLeftOutWithAWarning) {
  struct Case {
    const char* name;
    ActionJob job;
    std::vector<std::string> queued;  // the phones
    std::string warning;              // empty: none
  };
  const Case cases[] = {
      {"a rule run answering a sender with ESC in its number",
       {TestAction(7), Trigger("+7916\x1b" "AT+CMGD=1,4"), MessageOrigin::Action},
       {},
       " W action 'Echo 7': a message to \"+7916\\x1BAT+CMGD=1,4\" was not queued: the phone is"
       " not a number"},
      {"a task run to a line break as character references",
       {TestAction(3, "<SMSACTION prefix=\"tick\" to=\"+7916&#13;&#10;forged\"/>"), std::nullopt,
        MessageOrigin::Task, "Nightly"},
       {},
       " W action 'Echo 3': a message to \"+7916\\x0D\\x0Aforged\" was not queued: the phone is not"
       " a number (run by task 'Nightly')"},
      {"a task run to letters",
       {TestAction(3, "<SMSACTION to=\"+7916abc\"/>"), std::nullopt, MessageOrigin::Task, "Nightly"},
       {},
       "a message to \"+7916abc\" was not queued"},
      {"a task run to a number in spaces, queued without them",
       {TestAction(3, "<SMSACTION to=\" +79161234567 \"/>"), std::nullopt, MessageOrigin::Task, "Nightly"},
       {"+79161234567"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log accumulates across cases, so each case compares against the line count taken before
    // it runs.
    const std::size_t lines_before = collected_.Lines().size();
    std::vector<OutgoingMessage> messages;
    ASSERT_EQ(RunAction(c.job, LANG_ENGLISH_US, log_, &messages), S_OK);
    std::vector<std::string> phones;
    for (const OutgoingMessage& message : messages) phones.push_back(message.phone);
    EXPECT_EQ(phones, c.queued);
    const std::vector<std::string> lines = collected_.Lines();
    if (c.warning.empty()) {
      EXPECT_EQ(lines.size(), lines_before);
    } else {
      // A refused phone gives exactly one warning line; the expected text shows control characters
      // written as \xNN, so the warning stays on one log line.
      ASSERT_EQ(lines.size(), lines_before + 1);
      EXPECT_THAT(lines.back(), HasSubstr(c.warning));
    }
  }
}

TEST_F(ActionRunnerTest, AnEmptyConfigurationKeepsTheActionsOwnSettings) {
  std::vector<OutgoingMessage> messages;
  ASSERT_EQ(RunAction({TestAction(3, ""), Trigger(), MessageOrigin::Action}, LANG_ENGLISH_US,
                      log_, &messages),
            S_OK);
  ASSERT_EQ(messages.size(), 1u);
  // With an empty configuration, the plug-in's own default prefix "echo: " is used instead of "re:
  // ".
  EXPECT_EQ(messages[0].text, "echo: Привет <мир>");
}

TEST_F(ActionRunnerTest, AFailingActionIsLoggedWithItsOwnText) {
  // What the action itself says about the configuration it refuses.
  ComPtr<ISMSComponent> direct;
  // The action is created directly here to get the exact refusal code and its text, which the
  // runner must pass on unchanged.
  ASSERT_EQ(CoCreateInstance(*ParseGuid(kTestActionClass), nullptr, CLSCTX_INPROC_SERVER,
                             ISMSComponent::iid, direct.PutVoid()),
            S_OK);
  direct->SetLangID(static_cast<LONG>(LANG_ENGLISH_US));
  const HRESULT refused = direct->SetConfigStr(BStr::FromUtf8(kBadConfig).Get());
  ASSERT_LT(refused, 0);
  BStr text;
  ASSERT_EQ(direct->GetResultInfo(refused, text.Put()), S_OK);

  std::vector<OutgoingMessage> messages;
  ActionConfig broken = TestAction(5, kBadConfig);
  broken.name = "Broken";
  EXPECT_EQ(RunAction({broken, Trigger(), MessageOrigin::Action}, LANG_ENGLISH_US, log_,
                      &messages),
            refused);
  EXPECT_THAT(messages, IsEmpty());
  const std::vector<std::string> lines = collected_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("action 'Broken'"));
  EXPECT_THAT(lines[0], HasSubstr(" E "));
  EXPECT_THAT(lines[0], HasSubstr(text.Utf8()));
}

TEST_F(ActionRunnerTest, AnActionThatCannotBeCreatedIsLogged) {
  struct Case {
    const char* class_id;
    HRESULT expected;
  };
  // An unregistered class gives REGDB_E_CLASSNOTREG, and text that does not parse as a class ID
  // gives CO_E_CLASSSTRING; both are logged as "cannot create" with the class text.
  for (const Case& c : {Case{kUnregisteredClass, REGDB_E_CLASSNOTREG},
                        Case{"not a class identifier", CO_E_CLASSSTRING}}) {
    ActionConfig action = TestAction(6);
    action.class_id = c.class_id;
    std::vector<OutgoingMessage> messages;
    EXPECT_EQ(RunAction({action, Trigger(), MessageOrigin::Action}, LANG_ENGLISH_US, log_,
                        &messages),
              c.expected)
        << c.class_id;
    // The log keeps the previous case's line, so only the newest line is checked.
    ASSERT_FALSE(collected_.Lines().empty());
    EXPECT_THAT(collected_.Lines().back(), HasSubstr(std::string("cannot create ") + c.class_id));
  }
}

TEST_F(ActionRunnerTest, ASlowActionDoesNotHoldUpTheOthers) {
  // The block is set before the runner starts, so action 1's callback is already held up when a
  // worker runs it.
  collected_.Block(1);
  ActionRunner runner(log_, collected_.Output(), {.threads = 2, .language = LANG_ENGLISH_US});
  runner.Submit({TestAction(1), Trigger(), MessageOrigin::Action});
  collected_.WaitUntilBlocked();
  // These jobs use the ActionJob's default origin.
  for (int32_t id = 2; id <= 4; ++id) runner.Submit({TestAction(id), Trigger()});
  // With two threads, one of them is held by action 1, so all three of these messages come from
  // the other thread.
  collected_.WaitForMessages(3);  // the other worker ran them all while action 1 still runs
  collected_.Release();
  runner.WaitIdle();
  EXPECT_EQ(collected_.Messages().size(), 4u);
}

TEST_F(ActionRunnerTest, ShutdownLetsTheRunUnderWayFinishAndDropsTheRest) {
  collected_.Block(1);
  // With one thread, jobs 2 and 3 stay in the queue while action 1 is blocked.
  ActionRunner runner(log_, collected_.Output(), {.threads = 1, .language = LANG_ENGLISH_US});
  runner.Submit({TestAction(1), Trigger()});
  collected_.WaitUntilBlocked();
  runner.Submit({TestAction(2), Trigger()});
  runner.Submit({TestAction(3), Trigger()});
  // Shutdown waits for the running action, which is blocked, so it must be called on another
  // thread.
  std::thread stopping([&] { runner.Shutdown(); });
  // Both "not run" lines appear while action 1 is still blocked, which shows that the waiting jobs
  // are dropped before the running one finishes.
  collected_.WaitForLines(2);  // the two waiting jobs are dropped before the workers end
  collected_.Release();
  stopping.join();

  const std::vector<OutgoingMessage> messages = collected_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].action_id, 1);
  const std::vector<std::string> lines = collected_.Lines();
  EXPECT_THAT(lines[0], HasSubstr("action 'Echo 2': not run"));
  EXPECT_THAT(lines[1], HasSubstr("action 'Echo 3': not run"));
  // A job submitted after Shutdown produces no output, and WaitIdle still returns.
  runner.Submit({TestAction(4), Trigger()});  // ignored once stopped
  runner.WaitIdle();
  EXPECT_EQ(collected_.Messages().size(), 1u);
}

}  // namespace
