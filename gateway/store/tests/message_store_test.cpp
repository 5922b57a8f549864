/*
 * Tests MessageStore against a real database on each engine, with the clock pinned so that stored
 * times can be checked against LocalDayCountNow to within a millisecond. Each test builds its
 * state through the store's own calls: Enqueue, Claim, StoreSendResult and ApplyStatusReport for
 * outgoing messages, and StoreReceived, JoinParts, ReleaseParts, Deliver and ConfirmIncoming for
 * received ones. It then reads the state back through LoadQueued, LoadUserState, LoadReady or
 * LoadUserIncoming, or through raw counts. Time moves only through clock_.Advance, so the age of
 * each row relative to a cutoff is exact.
 */
#include "gateway/store/message_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/result_codes.h"
#include "gateway/common/gateway_codes.h"
#include "gateway/store/message_schema.h"
#include "platform/clock.h"
#include "testsupport/message_test_database.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kWeb = 2;    // the user the fixture adds besides the administrator
constexpr int32_t kOther = 3;  // a second user, whose messages the first never touches
constexpr int kAll = 1000;     // more rows than any test stores
// One millisecond as a fraction of a day: a day has 86,400,000 ms, and stored times are day
// counts.
constexpr double kMillisecond = 1.0 / 86'400'000;
// One hour as a fraction of a day, 1/24.
constexpr double kHour = 1.0 / 24;
const auto kPinned = std::chrono::sys_days{std::chrono::year{2024} / 3 / 10} + 9h;

OutgoingMessage Outgoing(int32_t user_id, std::string phone, std::string text,
                         MessageOrigin origin = MessageOrigin::Client) {
  OutgoingMessage message;
  message.user_id = user_id;
  message.phone = std::move(phone);
  message.text = std::move(text);
  message.origin = origin;
  return message;
}

// group_count defaults to 0, so StoreReceived makes the message ready. The fixed service centre,
// thread 100, module 4 and group 17 are values the tests check back.
IncomingMessage Received(std::string phone, std::string text, uint8_t group_count = 0,
                         uint8_t group_index = 0) {
  IncomingMessage message;
  message.phone = std::move(phone);
  message.text = std::move(text);
  message.sc_phone = "+79168999100";
  message.thread_id = 100;
  message.module_id = 4;
  message.group_id = 17;
  message.group_count = group_count;
  message.group_index = group_index;
  return message;
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class MessageStoreTest : public MessageDatabaseTest {
 protected:
  // Setup stops after a fatal failure so that no store is built on a database that failed to set
  // up.
  void SetUp() override {
    SetupDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    // Adds the users web and other after the administrator. The tests address them as kWeb and
    // kOther.
    CreateMessageTables({{"web", "x", true}, {"other", "y", true}});
    if (HasFatalFailure()) return;
    store_ = std::make_unique<MessageStore>(Db());
  }

  MessageStore& Store() { return *store_; }

  /// Enqueues `messages` and returns their ids.
  std::vector<int64_t> Enqueue(std::vector<OutgoingMessage> messages) {
    DbError error;
    // Enqueue writes each new id back into `messages`, and those ids are collected below.
    EXPECT_TRUE(Store().Enqueue(messages, &error)) << DatabaseErrorText(error);
    std::vector<int64_t> ids;
    for (const OutgoingMessage& message : messages) ids.push_back(message.id);
    return ids;
  }

  int64_t EnqueueOne(int32_t user_id = kWeb) {
    return Enqueue({Outgoing(user_id, "+79161234567", "hello")}).front();
  }

  /// Claims `id` for device 100, module 4 by rule 1 and stores the device's answer.
  void Send(int64_t id, int32_t errcode, int32_t handle, int32_t thread_id = 100) {
    DbError error;
    bool claimed = false;
    // Every send is claimed with rule 1 and answered with the errmsg "refused". An accepted answer
    // (errcode 0) is expected to leave errmsg empty.
    ASSERT_TRUE(Store().Claim(id, thread_id, 4, 1, &claimed, &error)) << DatabaseErrorText(error);
    ASSERT_TRUE(claimed);
    ASSERT_TRUE(Store().StoreSendResult(id, errcode, handle, "refused", &error))
        << DatabaseErrorText(error);
  }

  /// The outgoing message `id` as the database holds it.
  OutgoingMessage Out(int64_t id) {
    // Looks up the owner with SQL, then reads the message through LoadUserState, the store's own
    // read path. A confirmed message is missing from that list.
    SqlQuery query(Db(), "SELECT USER_ID FROM SMS_OUT WHERE ID=:pID");
    DbError error;
    EXPECT_TRUE(query.BindInt(":pID", static_cast<int32_t>(id)).Exec(&error));
    EXPECT_TRUE(query.Next()) << "no outgoing message " << id;
    std::vector<OutgoingMessage> state;
    EXPECT_TRUE(Store().LoadUserState(query.Int("USER_ID"), kAll, &state, &error));
    for (const OutgoingMessage& message : state) {
      if (message.id == id) return message;
    }
    ADD_FAILURE() << "outgoing message " << id << " is confirmed";
    return {};
  }

  std::vector<int64_t> QueuedIds(int limit = 1000) {
    std::vector<OutgoingMessage> queued;
    DbError error;
    EXPECT_TRUE(Store().LoadQueued(limit, &queued, &error)) << DatabaseErrorText(error);
    std::vector<int64_t> ids;
    for (const OutgoingMessage& message : queued) ids.push_back(message.id);
    return ids;
  }

  // Reads one counter column of SMS_USERS for the given user.
  long long Total(std::string_view column, int32_t user_id) {
    return Count("SELECT " + std::string(column) + " AS N FROM SMS_USERS WHERE ID=" +
                 std::to_string(user_id));
  }

  // Each test starts at kPinned, and Advance moves this clock forward.
  ScopedClockOverride clock_{kPinned};

 private:
  std::unique_ptr<MessageStore> store_;
};

std::vector<int64_t> Ids(const std::vector<IncomingMessage>& messages) {
  std::vector<int64_t> ids;
  for (const IncomingMessage& message : messages) ids.push_back(message.id);
  return ids;
}

// --- Outgoing ---------------------------------------------------------------------------

TEST_P(MessageStoreTest, EnqueueStoresQueuedMessagesAndCountsWhatClientsSent) {
  // Two client messages and one action message with user 0. TOTAL_SEND rises by 2, so only the
  // client messages count.
  std::vector<OutgoingMessage> messages = {
      Outgoing(kWeb, "+79161234567", "part one"), Outgoing(kWeb, "+79161234567", "part two"),
      Outgoing(0, "+79035550000", "from an action", MessageOrigin::Action)};
  messages[0].group_id = 200;
  messages[0].group_count = 2;
  messages[0].group_index = 1;
  messages[2].action_id = 6;
  DbError error;
  ASSERT_TRUE(Store().Enqueue(messages, &error)) << DatabaseErrorText(error);
  EXPECT_LT(messages[0].id, messages[1].id);
  EXPECT_LT(messages[1].id, messages[2].id);
  EXPECT_EQ(Total("TOTAL_SEND", kWeb), 2);

  std::vector<OutgoingMessage> queued;
  // A limit of 2 returns the first two messages in ID order.
  ASSERT_TRUE(Store().LoadQueued(2, &queued, &error)) << DatabaseErrorText(error);
  ASSERT_EQ(queued.size(), 2u);
  const OutgoingMessage& first = queued[0];
  EXPECT_EQ(first.id, messages[0].id);
  EXPECT_EQ(first.user_id, kWeb);
  EXPECT_EQ(first.phone, "+79161234567");
  EXPECT_EQ(first.text, "part one");
  EXPECT_EQ(first.group_id, 200);
  EXPECT_EQ(first.group_count, 2);
  EXPECT_EQ(first.group_index, 1);
  EXPECT_EQ(first.origin, MessageOrigin::Client);
  EXPECT_EQ(first.process, out_process::kQueued);
  EXPECT_EQ(first.handle, kNoHandle);
  EXPECT_NEAR(first.time_created, LocalDayCountNow(), kMillisecond);
  EXPECT_FALSE(first.time_sent.has_value());
  EXPECT_FALSE(first.time_done.has_value());

  const OutgoingMessage action = Out(messages[2].id);
  EXPECT_EQ(action.origin, MessageOrigin::Action);
  EXPECT_EQ(action.action_id, 6);
}

TEST_P(MessageStoreTest, AFailureInsideEnqueueStoresNone) {
  // The third phone is 41 characters long, and the store rejects it. None of the three messages is
  // stored, the counter stays unchanged and every id stays 0.
  std::vector<OutgoingMessage> messages = {Outgoing(kWeb, "+79161234567", "one"),
                                           Outgoing(kWeb, "+79161234568", "two"),
                                           Outgoing(kWeb, std::string(41, '7'), "three")};
  DbError error;
  EXPECT_FALSE(Store().Enqueue(messages, &error));
  EXPECT_FALSE(DatabaseErrorText(error).empty());
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
  EXPECT_EQ(Total("TOTAL_SEND", kWeb), 0);
  for (const OutgoingMessage& message : messages) EXPECT_EQ(message.id, 0);
}

TEST_P(MessageStoreTest, TextsRoundTripInBothDirections) {
  // The texts are Cyrillic, 10,000 two-byte characters, 10,000 ASCII characters and an empty
  // string; each is checked in both directions.
  const std::string texts[] = {
      "Привет, мир! Ёжик в тумане.",
      Repeat("я", 10'000),
      Repeat("x", 10'000),
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const int64_t id = Enqueue({Outgoing(kWeb, "+79161234567", text)}).front();
    EXPECT_EQ(Out(id).text, text);

    IncomingMessage received = Received("Банк", text);
    DbError error;
    ASSERT_TRUE(Store().StoreReceived(received, &error)) << DatabaseErrorText(error);
    std::vector<IncomingMessage> ready;
    ASSERT_TRUE(Store().LoadReady(1000, &ready, &error)) << DatabaseErrorText(error);
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.back().id, received.id);
    EXPECT_EQ(ready.back().phone, "Банк");
    EXPECT_EQ(ready.back().text, text);
    // Delivering to no users marks the message done, so it leaves the ready list before the next
    // text is tried.
    ASSERT_TRUE(Store().Deliver(received.id, 1, {}, &error));
  }
}

TEST_P(MessageStoreTest, AMessageIsClaimedOnlyWhileQueued) {
  const std::vector<int64_t> ids = Enqueue(
      {Outgoing(kWeb, "+79161234567", "a"), Outgoing(kWeb, "+79161234567", "b")});
  DbError error;
  bool claimed = false;
  ASSERT_TRUE(Store().Claim(ids[0], 100, 4, 9, &claimed, &error)) << DatabaseErrorText(error);
  EXPECT_TRUE(claimed);
  // A second claim, even from another device, succeeds with claimed false. A missing id gives
  // claimed false as well, not an error.
  ASSERT_TRUE(Store().Claim(ids[0], 101, 5, 1, &claimed, &error));
  EXPECT_FALSE(claimed) << "claimed twice";
  ASSERT_TRUE(Store().Claim(ids[1] + 100, 100, 4, 9, &claimed, &error));
  EXPECT_FALSE(claimed) << "claimed a message that does not exist";

  const OutgoingMessage message = Out(ids[0]);
  EXPECT_EQ(message.process, out_process::kSending);
  EXPECT_EQ(message.thread_id, 100);
  EXPECT_EQ(message.module_id, 4);
  EXPECT_EQ(message.rule_id, 9);
  EXPECT_EQ(message.handle, kNoHandle);
  EXPECT_EQ(QueuedIds(), std::vector<int64_t>{ids[1]});
}

TEST_P(MessageStoreTest, SendResultsKeepAcceptedMessagesWaitingAndFinishRefusedOnes) {
  struct Case {
    int32_t errcode;
    int32_t process;
    bool sent;
    bool done;
    const char* errmsg;
  };
  // errcode 0 means accepted: the message stays kSending and gets time_sent. SMS_E_TIMEOUT
  // finishes it with time_done and the errmsg.
  const Case cases[] = {
      {0, out_process::kSending, true, false, ""},
      {SMS_E_TIMEOUT, out_process::kFinished, false, true, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errcode);
    const int64_t id = EnqueueOne();
    // The clock moves a minute after enqueueing, so the stamp checked below must be written by the
    // send, not by the enqueue.
    clock_.Advance(1min);
    Send(id, c.errcode, 42);
    const OutgoingMessage message = Out(id);
    EXPECT_EQ(message.process, c.process);
    EXPECT_EQ(message.errcode, c.errcode);
    EXPECT_EQ(message.errmsg, c.errmsg);
    EXPECT_EQ(message.handle, 42);
    EXPECT_EQ(message.time_sent.has_value(), c.sent);
    EXPECT_EQ(message.time_done.has_value(), c.done);
    const double stamp = message.time_sent.value_or(message.time_done.value_or(0));
    EXPECT_NEAR(stamp, LocalDayCountNow(), kMillisecond);
  }
}

TEST_P(MessageStoreTest, StatusReportFinishesTheLatestMessageOfItsDeviceWithThatHandle) {
  // ids[0] is sent, then 10 minutes later ids[1] with the same handle 5 on device 100, and ids[2]
  // with handle 5 on device 200. The first report matches ids[1], the second matches ids[0] and
  // the third matches nothing.
  const std::vector<int64_t> ids = Enqueue({Outgoing(kWeb, "+7916", "older"),
                                            Outgoing(kWeb, "+7916", "newer"),
                                            Outgoing(kWeb, "+7916", "other device")});
  Send(ids[0], 0, 5);
  clock_.Advance(10min);
  Send(ids[1], 0, 5);
  Send(ids[2], 0, 5, 200);

  DbError error;
  bool matched = false;
  ASSERT_TRUE(Store().ApplyStatusReport(100, 5, 0, 0, "", &matched, &error))
      << DatabaseErrorText(error);
  EXPECT_TRUE(matched);
  EXPECT_EQ(Out(ids[1]).process, out_process::kDelivered);
  EXPECT_TRUE(Out(ids[1]).time_done.has_value());
  EXPECT_EQ(Out(ids[0]).process, out_process::kSending);
  EXPECT_EQ(Out(ids[2]).process, out_process::kSending);

  ASSERT_TRUE(Store().ApplyStatusReport(100, 5, 70, GATEWAY_E_NOT_DELIVERED, "status 70",
                                        &matched, &error));
  EXPECT_TRUE(matched);
  const OutgoingMessage failed = Out(ids[0]);
  EXPECT_EQ(failed.process, out_process::kFinished);
  EXPECT_EQ(failed.errcode, GATEWAY_E_NOT_DELIVERED);
  EXPECT_EQ(failed.errmsg, "status 70");

  ASSERT_TRUE(Store().ApplyStatusReport(100, 5, 0, 0, "", &matched, &error));
  EXPECT_FALSE(matched) << "a report finished a message twice";
  EXPECT_EQ(Out(ids[2]).process, out_process::kSending);
}

TEST_P(MessageStoreTest, StatusReportPrefersTheLargerIdWhenSentAtTheSameMoment) {
  // Both messages are sent without the clock moving, so their send times are equal and the larger
  // ID wins the report.
  const std::vector<int64_t> ids =
      Enqueue({Outgoing(kWeb, "+7916", "first"), Outgoing(kWeb, "+7916", "second")});
  Send(ids[0], 0, 9);
  Send(ids[1], 0, 9);
  DbError error;
  bool matched = false;
  ASSERT_TRUE(Store().ApplyStatusReport(100, 9, 0, 0, "", &matched, &error));
  EXPECT_TRUE(matched);
  EXPECT_EQ(Out(ids[1]).process, out_process::kDelivered);
  EXPECT_EQ(Out(ids[0]).process, out_process::kSending);
}

TEST_P(MessageStoreTest, StatusReportNeverFinishesAMessageWithoutSendResult) {
  const int64_t id = EnqueueOne();
  DbError error;
  bool claimed = false;
  ASSERT_TRUE(Store().Claim(id, 100, 4, 1, &claimed, &error));
  bool matched = true;
  // The message was claimed but has no send result. A report that carries kNoHandle must not match
  // it.
  ASSERT_TRUE(Store().ApplyStatusReport(100, kNoHandle, 0, 0, "", &matched, &error));
  EXPECT_FALSE(matched);
  EXPECT_EQ(Out(id).process, out_process::kSending);
}

// Only the claim without an answer goes back to the queue, losing its thread_id. The accepted and
// the refused messages keep their process.
TEST_P(MessageStoreTest, RequeueUnansweredReturnsOnlyClaimsWithoutAnswer) {
  const std::vector<int64_t> ids = Enqueue({Outgoing(kWeb, "+7916", "claimed"),
                                            Outgoing(kWeb, "+7916", "accepted"),
                                            Outgoing(kWeb, "+7916", "refused")});
  DbError error;
  bool claimed = false;
  ASSERT_TRUE(Store().Claim(ids[0], 100, 4, 1, &claimed, &error));
  Send(ids[1], 0, 3);
  Send(ids[2], SMS_E_NOT_SENT, 0);
  ASSERT_TRUE(Store().RequeueUnanswered(&error)) << DatabaseErrorText(error);
  EXPECT_EQ(QueuedIds(), std::vector<int64_t>{ids[0]});
  EXPECT_EQ(Out(ids[0]).thread_id, 0);
  EXPECT_EQ(Out(ids[1]).process, out_process::kSending);
  EXPECT_EQ(Out(ids[2]).process, out_process::kFinished);
}

// The cutoff lies an hour after the three stale messages, and the clock then moves 2h, so the
// fresh ones fall after it. finished is 2: stale_queued gets the passed code, and stale_sent
// finishes with errcode 0 and time_done now.
TEST_P(MessageStoreTest, ExpiryFinishesStaleQueuedAndUnreportedMessages) {
  const int64_t stale_queued = EnqueueOne();
  const int64_t stale_sent = EnqueueOne();
  Send(stale_sent, 0, 1);
  const int64_t stale_claim = EnqueueOne();
  DbError error;
  bool claimed = false;
  ASSERT_TRUE(Store().Claim(stale_claim, 100, 4, 1, &claimed, &error));
  const double cutoff = LocalDayCountNow() + kHour;
  clock_.Advance(2h);
  const int64_t fresh_queued = EnqueueOne();
  const int64_t fresh_sent = EnqueueOne();
  Send(fresh_sent, 0, 2);

  int finished = 0;
  ASSERT_TRUE(Store().ExpireOlderThan(cutoff, GATEWAY_E_QUEUE_TIMEOUT, &finished, &error))
      << DatabaseErrorText(error);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(Out(stale_queued).process, out_process::kFinished);
  EXPECT_EQ(Out(stale_queued).errcode, GATEWAY_E_QUEUE_TIMEOUT);
  EXPECT_EQ(Out(stale_sent).process, out_process::kFinished);
  EXPECT_EQ(Out(stale_sent).errcode, 0);
  EXPECT_NEAR(*Out(stale_sent).time_done, LocalDayCountNow(), kMillisecond);
  EXPECT_EQ(Out(stale_claim).process, out_process::kSending);  // its device is on it now
  EXPECT_EQ(Out(fresh_queued).process, out_process::kQueued);
  EXPECT_EQ(Out(fresh_sent).process, out_process::kSending);
}

// mine[0] is refused, mine[1] stays queued and mine[2] is delivered through the report for handle
// 8. Confirming all four ids removes only mine[0] and mine[2] for web. The queued message stays,
// and theirs stays with kOther.
TEST_P(MessageStoreTest, UsersConfirmOnlyTheirOwnFinishedMessages) {
  const std::vector<int64_t> mine = Enqueue({Outgoing(kWeb, "+7916", "refused"),
                                             Outgoing(kWeb, "+7916", "queued"),
                                             Outgoing(kWeb, "+7916", "delivered")});
  const int64_t theirs = EnqueueOne(kOther);
  Send(mine[0], SMS_E_NOT_SENT, 0);
  Send(mine[2], 0, 8);
  Send(theirs, SMS_E_NOT_SENT, 0);
  DbError error;
  bool matched = false;
  ASSERT_TRUE(Store().ApplyStatusReport(100, 8, 0, 0, "", &matched, &error));

  std::vector<OutgoingMessage> state;
  ASSERT_TRUE(Store().LoadUserState(kWeb, kAll, &state, &error));
  ASSERT_EQ(state.size(), 3u);
  EXPECT_EQ(state[0].id, mine[0]);
  EXPECT_EQ(state[2].id, mine[2]);
  state.clear();
  ASSERT_TRUE(Store().LoadUserState(kWeb, 2, &state, &error));
  ASSERT_EQ(state.size(), 2u) << "the limit is not applied";
  EXPECT_EQ(state[1].id, mine[1]) << "the limit keeps the oldest";

  const std::vector<int64_t> confirm = {mine[0], mine[1], mine[2], theirs};
  ASSERT_TRUE(Store().ConfirmFinished(kWeb, confirm, &error)) << DatabaseErrorText(error);
  state.clear();
  ASSERT_TRUE(Store().LoadUserState(kWeb, kAll, &state, &error));
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].id, mine[1]);
  state.clear();
  ASSERT_TRUE(Store().LoadUserState(kOther, kAll, &state, &error));
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].id, theirs);
}

// The named user resolves to kWeb, while an unknown name and an empty name both give 0. The
// earlier creation time is kept, and a missing one becomes now.
TEST_P(MessageStoreTest, SubmittedRowsMoveIntoTheQueue) {
  DbError error;
  SqlQuery submit(Db(), "INSERT INTO SMS_SUBMIT (PHONE, SMS_TEXT, USER_NAME, TIME_CREATED)"
                        " VALUES (:pPhone, :pText, :pUser, :pCreated)");
  const double earlier = LocalDayCountNow() - kHour;
  struct Row {
    const char* phone;
    const char* text;
    const char* user;
    std::optional<double> created;
    int32_t user_id;
  };
  const Row rows[] = {{"+7901", "named", "web", std::nullopt, kWeb},
                      {"+7902", "Сбой питания", "nobody", earlier, 0},
                      {"+7903", "anonymous", "", std::nullopt, 0}};
  for (const Row& row : rows) {
    submit.BindText(":pPhone", row.phone).BindMemo(":pText", row.text)
        .BindText(":pUser", row.user).BindDateTime(":pCreated", row.created);
    ASSERT_TRUE(submit.Exec(&error)) << DatabaseErrorText(error);
  }
  // The statement keeps the text and user bound for the last row. Only the 41-character phone
  // changes, and the table itself must refuse that insert.
  submit.BindText(":pPhone", std::string(41, '1')).BindDateTime(":pCreated", std::nullopt);
  EXPECT_FALSE(submit.Exec(&error)) << "the submit table took a number too long to send";

  int taken = 0;
  int refused = 0;
  // A limit of 2 takes two rows and leaves one. The next call takes the rest, and the third finds
  // none and reports 0.
  ASSERT_TRUE(Store().TakeSubmitted(2, &taken, &refused, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SUBMIT"), 1);
  ASSERT_TRUE(Store().TakeSubmitted(10, &taken, &refused, &error));
  EXPECT_EQ(taken, 1);
  ASSERT_TRUE(Store().TakeSubmitted(10, &taken, &refused, &error));
  EXPECT_EQ(taken, 0);

  std::vector<OutgoingMessage> queued;
  ASSERT_TRUE(Store().LoadQueued(10, &queued, &error));
  ASSERT_EQ(queued.size(), std::size(rows));
  for (std::size_t i = 0; i < queued.size(); ++i) {
    SCOPED_TRACE(rows[i].phone);
    EXPECT_EQ(queued[i].phone, rows[i].phone);
    EXPECT_EQ(queued[i].text, rows[i].text);
    EXPECT_EQ(queued[i].user_id, rows[i].user_id);
    EXPECT_EQ(queued[i].origin, MessageOrigin::Database);
    EXPECT_NEAR(queued[i].time_created, rows[i].created.value_or(LocalDayCountNow()),
                kMillisecond);
  }
  // Submitted rows do not add to TOTAL_SEND, unlike client enqueues.
  EXPECT_EQ(Total("TOTAL_SEND", kWeb), 0);
}

// A row whose phone could reach a modem as something else than a number never joins the
// queue, yet is not lost: it is finished at once with its code, where its sender looks.
TEST_P(MessageStoreTest, SubmittedRowsWhosePhoneIsNotANumberAreFinishedUnsent) {
  struct Row {
    const char* phone;
    bool valid;
    const char* stored;  // the number as the queue keeps it: without the spaces around it
  };
  // Only "+7901" and " +7902 " are valid, the latter once trimmed. A non-digit after the plus, a
  // second plus or an inner space makes a row refused.
  const Row rows[] = {{"+7901", true, "+7901"},
                      {"+7916\x1b" "AT+CMGD=1,4", false, "+7916\x1b" "AT+CMGD=1,4"},
                      {"+7916\x1a", false, "+7916\x1a"},
                      {"+7916\r", false, "+7916\r"},
                      {"7916abc", false, "7916abc"},
                      {"++7916", false, "++7916"},
                      {" +7902 ", true, "+7902"},
                      {"+7916 1234567", false, "+7916 1234567"}};
  DbError error;
  SqlQuery submit(Db(), "INSERT INTO SMS_SUBMIT (PHONE, SMS_TEXT, USER_NAME)"
                        " VALUES (:pPhone, :pText, 'web')");
  for (const Row& row : rows) {
    submit.BindText(":pPhone", row.phone).BindMemo(":pText", std::string("to ") + row.phone);
    ASSERT_TRUE(submit.Exec(&error)) << DatabaseErrorText(error);
  }

  int queued = 0;
  int refused = 0;
  ASSERT_TRUE(Store().TakeSubmitted(10, &queued, &refused, &error)) << DatabaseErrorText(error);
  // Two rows are queued and six are refused, and every row leaves SMS_SUBMIT.
  EXPECT_EQ(queued, 2);
  EXPECT_EQ(refused, 6);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SUBMIT"), 0);

  std::vector<OutgoingMessage> waiting;
  ASSERT_TRUE(Store().LoadQueued(10, &waiting, &error));
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].phone, "+7901");
  EXPECT_EQ(waiting[1].phone, "+7902");

  std::vector<OutgoingMessage> state;
  ASSERT_TRUE(Store().LoadUserState(kWeb, kAll, &state, &error));
  // All eight rows appear for web in ID order. The refused ones are finished with
  // GATEWAY_E_BAD_PHONE and a time_done, and only surrounding spaces are stripped from the stored
  // phone.
  ASSERT_EQ(state.size(), std::size(rows));
  for (std::size_t i = 0; i < state.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(std::string(rows[i].phone)));
    EXPECT_EQ(state[i].phone, rows[i].stored);
    EXPECT_EQ(state[i].text, std::string("to ") + rows[i].phone);
    EXPECT_EQ(state[i].origin, MessageOrigin::Database);
    EXPECT_EQ(state[i].process, rows[i].valid ? out_process::kQueued : out_process::kFinished);
    EXPECT_EQ(state[i].errcode, rows[i].valid ? 0 : GATEWAY_E_BAD_PHONE);
    EXPECT_EQ(state[i].time_done.has_value(), !rows[i].valid);
  }
}

TEST_P(MessageStoreTest, ClaimsFromTwoConnectionsTakeEachMessageOnce) {
  std::vector<OutgoingMessage> messages;
  for (int i = 0; i < 50; ++i) messages.push_back(Outgoing(kWeb, "+7916", std::to_string(i)));
  const std::vector<int64_t> ids = Enqueue(messages);

  std::vector<int64_t> claimed_by[2];
  auto claim_all = [&](int device) {
    DbError error;
    // Each thread opens its own connection with the fixture's settings, so the two claim loops
    // race inside the database.
    auto connection = DbConnection::Open(Settings(), &error);
    ASSERT_NE(connection, nullptr) << DatabaseErrorText(error);
    MessageStore store(*connection);
    for (int64_t id : ids) {
      bool claimed = false;
      ASSERT_TRUE(store.Claim(id, 100 + device, 4, 1, &claimed, &error))
          << DatabaseErrorText(error);
      if (claimed) claimed_by[device].push_back(id);
    }
  };
  std::thread first(claim_all, 0);
  std::thread second(claim_all, 1);
  first.join();
  second.join();

  // Together the two threads claim every message exactly once, and each claimed message carries
  // its claimer's thread id.
  EXPECT_EQ(claimed_by[0].size() + claimed_by[1].size(), ids.size());
  std::vector<int64_t> all = claimed_by[0];
  all.insert(all.end(), claimed_by[1].begin(), claimed_by[1].end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, ids);
  for (int device = 0; device < 2; ++device) {
    for (int64_t id : claimed_by[device]) EXPECT_EQ(Out(id).thread_id, 100 + device) << id;
  }
}

// --- Incoming ---------------------------------------------------------------------------

TEST_P(MessageStoreTest, ReceivedMessagesAreReadyAndPartsWait) {
  IncomingMessage whole = Received("+79161234567", "whole");
  // The sc_time is an hour back, which shows that it is stored as given and not replaced by now.
  whole.sc_time = LocalDayCountNow() - kHour;
  IncomingMessage part = Received("+79161234567", "first half ", 2, 1);
  DbError error;
  ASSERT_TRUE(Store().StoreReceived(whole, &error)) << DatabaseErrorText(error);
  ASSERT_TRUE(Store().StoreReceived(part, &error)) << DatabaseErrorText(error);
  EXPECT_NE(whole.id, part.id);
  EXPECT_EQ(whole.state, in_state::kReady);
  EXPECT_EQ(part.state, in_state::kWaitingPart);

  std::vector<IncomingMessage> ready;
  ASSERT_TRUE(Store().LoadReady(10, &ready, &error));
  ASSERT_EQ(Ids(ready), std::vector<int64_t>{whole.id});
  const IncomingMessage& stored = ready[0];
  EXPECT_EQ(stored.sc_phone, "+79168999100");
  EXPECT_NEAR(*stored.sc_time, *whole.sc_time, kMillisecond);
  EXPECT_NEAR(stored.time_received, LocalDayCountNow(), kMillisecond);
  EXPECT_EQ(stored.thread_id, 100);
  EXPECT_EQ(stored.module_id, 4);
  EXPECT_EQ(stored.group_id, 17);

  std::vector<IncomingMessage> waiting;
  ASSERT_TRUE(Store().LoadWaitingParts(&waiting, &error));
  ASSERT_EQ(Ids(waiting), std::vector<int64_t>{part.id});
  EXPECT_EQ(waiting[0].group_count, 2);
  EXPECT_EQ(waiting[0].group_index, 1);
}

TEST_P(MessageStoreTest, JoinedPartsBecomeOneReadyMessage) {
  IncomingMessage first = Received("+7916", "Длинное ", 2, 1);
  IncomingMessage second = Received("+7916", "сообщение", 2, 2);
  DbError error;
  ASSERT_TRUE(Store().StoreReceived(first, &error));
  ASSERT_TRUE(Store().StoreReceived(second, &error));
  const std::vector<int64_t> parts = {first.id, second.id};
  IncomingMessage joined = Received("+7916", "Длинное сообщение");
  // JoinParts replaces the two waiting parts with one ready message, leaving a single SMS_IN row.
  ASSERT_TRUE(Store().JoinParts(parts, joined, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(joined.state, in_state::kReady);

  std::vector<IncomingMessage> ready;
  ASSERT_TRUE(Store().LoadReady(10, &ready, &error));
  ASSERT_EQ(Ids(ready), std::vector<int64_t>{joined.id});
  EXPECT_EQ(ready[0].text, "Длинное сообщение");
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_IN"), 1);

  // The parts are gone: joining them again must not store a second copy.
  IncomingMessage again = joined;
  EXPECT_FALSE(Store().JoinParts(parts, again, &error));
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_IN"), 1);
}

TEST_P(MessageStoreTest, ReleasedPartsAreReadyAsTheyAre) {
  // Only part 2 of 3 is released; it becomes ready with its group numbers intact, while `other`
  // keeps waiting.
  IncomingMessage part = Received("+7916", "only half", 3, 2);
  IncomingMessage other = Received("+7916", "another", 2, 1);
  DbError error;
  ASSERT_TRUE(Store().StoreReceived(part, &error));
  ASSERT_TRUE(Store().StoreReceived(other, &error));
  const std::vector<int64_t> release = {part.id};
  ASSERT_TRUE(Store().ReleaseParts(release, &error)) << DatabaseErrorText(error);

  std::vector<IncomingMessage> ready;
  ASSERT_TRUE(Store().LoadReady(10, &ready, &error));
  ASSERT_EQ(Ids(ready), std::vector<int64_t>{part.id});
  EXPECT_EQ(ready[0].group_count, 3);
  EXPECT_EQ(ready[0].group_index, 2);
  std::vector<IncomingMessage> waiting;
  ASSERT_TRUE(Store().LoadWaitingParts(&waiting, &error));
  EXPECT_EQ(Ids(waiting), std::vector<int64_t>{other.id});
}

TEST_P(MessageStoreTest, DeliveredMessagesReachEachUserOnceAndCountWhenTaken) {
  IncomingMessage message = Received("+7916", "for two users");
  IncomingMessage only_other = Received("+7916", "for the other user");
  DbError error;
  ASSERT_TRUE(Store().StoreReceived(message, &error));
  ASSERT_TRUE(Store().StoreReceived(only_other, &error));
  // kWeb appears twice but gets one row. The second Deliver succeeds and adds nothing. The confirm
  // list repeats message.id and includes only_other, which kWeb never received, so TOTAL_RECV
  // rises by exactly 1, once.
  const std::vector<int32_t> users = {kWeb, kOther, kWeb};
  ASSERT_TRUE(Store().Deliver(message.id, 5, users, &error)) << DatabaseErrorText(error);
  ASSERT_TRUE(Store().Deliver(message.id, 5, users, &error)) << "a second delivery failed";
  const std::vector<int32_t> other = {kOther};
  ASSERT_TRUE(Store().Deliver(only_other.id, 1, other, &error));

  std::vector<IncomingMessage> ready;
  ASSERT_TRUE(Store().LoadReady(10, &ready, &error));
  EXPECT_TRUE(ready.empty());
  std::vector<IncomingMessage> inbox;
  ASSERT_TRUE(Store().LoadUserIncoming(kWeb, kAll, &inbox, &error)) << DatabaseErrorText(error);
  ASSERT_EQ(Ids(inbox), std::vector<int64_t>{message.id});
  EXPECT_EQ(inbox[0].rule_id, 5);
  EXPECT_EQ(inbox[0].state, in_state::kDone);

  const std::vector<int64_t> confirm = {message.id, message.id, only_other.id};
  ASSERT_TRUE(Store().ConfirmIncoming(kWeb, confirm, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(Total("TOTAL_RECV", kWeb), 1);
  ASSERT_TRUE(Store().ConfirmIncoming(kWeb, confirm, &error));
  EXPECT_EQ(Total("TOTAL_RECV", kWeb), 1) << "taken messages counted again";
  inbox.clear();
  ASSERT_TRUE(Store().LoadUserIncoming(kWeb, kAll, &inbox, &error));
  EXPECT_TRUE(inbox.empty());
  inbox.clear();
  ASSERT_TRUE(Store().LoadUserIncoming(kOther, kAll, &inbox, &error));
  EXPECT_EQ(Ids(inbox), (std::vector<int64_t>{message.id, only_other.id}));
  inbox.clear();
  ASSERT_TRUE(Store().LoadUserIncoming(kOther, 1, &inbox, &error));
  EXPECT_EQ(Ids(inbox), std::vector<int64_t>{message.id}) << "the limit keeps the oldest";
  // kOther has taken nothing, so its counter stays 0 even though its inbox holds two messages.
  EXPECT_EQ(Total("TOTAL_RECV", kOther), 0);
}

// --- Upkeep -----------------------------------------------------------------------------

TEST_P(MessageStoreTest, CleanUpRemovesOldFinishedAndTakenMessages) {
  // Old rows: a refused outgoing message, a queued one, and three done received messages (taken,
  // untaken, and nobodys with no user row). The first clean-up deletes old_finished, taken and
  // nobodys, 3 in all, because nobodys has no untaken row. The second, which includes untaken
  // rows, deletes untaken as well and then its user row.
  const int64_t old_finished = EnqueueOne();
  Send(old_finished, SMS_E_NOT_SENT, 0);
  const int64_t old_queued = EnqueueOne();
  IncomingMessage taken = Received("+7916", "taken");
  IncomingMessage untaken = Received("+7916", "untaken");
  IncomingMessage nobodys = Received("+7916", "delivered to nobody");
  DbError error;
  const std::vector<int32_t> user = {kWeb};
  for (IncomingMessage* message : {&taken, &untaken, &nobodys}) {
    // An empty span delivers nobodys to no user, so it is done and has no SMS_IN_USERS row.
    const std::span<const int32_t> users = message == &nobodys ? std::span<const int32_t>() : user;
    ASSERT_TRUE(Store().StoreReceived(*message, &error));
    ASSERT_TRUE(Store().Deliver(message->id, 1, users, &error));
  }
  const std::vector<int64_t> confirm = {taken.id};
  ASSERT_TRUE(Store().ConfirmIncoming(kWeb, confirm, &error));
  const double cutoff = LocalDayCountNow() + kHour;
  clock_.Advance(2h);
  const int64_t new_finished = EnqueueOne();
  Send(new_finished, SMS_E_NOT_SENT, 0);
  IncomingMessage fresh = Received("+7916", "fresh");
  ASSERT_TRUE(Store().StoreReceived(fresh, &error));
  ASSERT_TRUE(Store().Deliver(fresh.id, 1, user, &error));

  int deleted = 0;
  ASSERT_TRUE(Store().DeleteOlderThan(cutoff, false, &deleted, &error))
      << DatabaseErrorText(error);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(QueuedIds(), std::vector<int64_t>{old_queued});
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_IN"), 2);
  std::vector<IncomingMessage> inbox;
  ASSERT_TRUE(Store().LoadUserIncoming(kWeb, kAll, &inbox, &error));
  EXPECT_EQ(Ids(inbox), (std::vector<int64_t>{untaken.id, fresh.id}));

  ASSERT_TRUE(Store().DeleteOlderThan(cutoff, true, &deleted, &error));
  EXPECT_EQ(deleted, 1);
  inbox.clear();
  ASSERT_TRUE(Store().LoadUserIncoming(kWeb, kAll, &inbox, &error));
  EXPECT_EQ(Ids(inbox), std::vector<int64_t>{fresh.id});
  // Only fresh's user row is left once untaken's row has gone as an orphan.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_IN_USERS"), 1);
}

// Every test runs on each engine in kBothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, MessageStoreTest, kBothEngines, EngineName());

}  // namespace
