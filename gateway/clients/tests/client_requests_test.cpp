// The six data commands against a real database of each engine: authentication, what is
// stored, what the replies carry, and that one user never reaches another's messages.
#include "gateway/clients/client_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "gateway/common/gateway_codes.h"
#include "gateway/store/message_schema.h"
#include "platform/clock.h"
#include "platform/utf.h"
#include "session/data_command.h"
#include "session/session_commands.h"
#include "testsupport/message_test_database.h"

namespace {

using namespace std::chrono_literals;

// The id of "web", the first user SetUp creates; the SQL checks on SMS_USERS WHERE ID=2 and the
// calls to LoadUserState and Enqueue all depend on it.
constexpr int32_t kWeb = 2;    // enabled, password "x"
constexpr int32_t kOther = 3;  // enabled, password "y"
// Given to LoadUserState as its row limit so that no stored row is cut off before the test counts
// them.
constexpr int kAll = 1000;     // more rows than any test stores
// LAST_LOGIN and LocalDayCountNow count days, so one millisecond is 1 / (86,400 s × 1,000 ms) of a
// day; this is the tolerance for EXPECT_NEAR.
constexpr double kMillisecond = 1.0 / 86'400'000;

// One record of a request; the group fields stay 0 for a text sent whole, and a split text sets
// group id, part count and 1-based part index.
struct Part {
  std::u16string phone;
  std::u16string text;
  uint8_t group_id = 0;
  uint8_t group_count = 0;
  uint8_t group_index = 0;
};

/// A MESSAGES document of `parts` (no user: the request payload adds it).
std::u16string Document(const std::vector<Part>& parts) {
  // The list's own SaveXml writes the document, so the handler reads the same form that CSMSList
  // produces; EXPECT rather than ASSERT because this helper returns a value.
  CSMSList list;
  for (const Part& part : parts) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = part.phone;
    message->sms_text = part.text;
    message->group_id = part.group_id;
    message->group_count = part.group_count;
    message->group_index = part.group_index;
    list.Add(std::move(message));
  }
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return document;
}

/// A document naming the messages `ids` only, as a confirmation does.
std::u16string IdsDocument(const std::vector<int64_t>& ids) {
  CSMSList list;
  for (int64_t id : ids) {
    // Only the id is set, since a confirmation names messages and carries nothing else.
    auto message = std::make_unique<CSMSMessage>();
    message->id = static_cast<int32_t>(id);
    list.Add(std::move(message));
  }
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return document;
}

// A parameterised fixture: each test runs once per database engine, over fresh tables holding two
// enabled users and the disabled user "off".
class ClientRequestsTest : public MessageDatabaseTest {
 protected:
  void SetUp() override {
    SetupDatabaseTest::SetUp();
    // A helper can fail fatally without ending SetUp, so each step checks before it touches a
    // database that may not exist.
    if (HasFatalFailure()) return;
    // kWeb and kOther are the ids of the first two users in this list, so the order matters.
    CreateMessageTables({{"web", "x", true}, {"other", "y", true}, {"off", "z", false}});
    if (HasFatalFailure()) return;
    // The test's own handle on the tables, used to arrange rows and check them apart from the
    // ClientRequests under test.
    store_ = std::make_unique<MessageStore>(Db());
  }

  // `recorded` is the login the connection has already recorded; passing u"" stands for a
  // connection that has not logged on yet, and the defaults log on as "web".
  DataReply Ask(std::uint16_t command, std::u16string_view document, std::u16string user = u"web",
                std::u16string password = u"x", std::u16string recorded = u"web") {
    DataRequest request{command, {}, std::move(recorded), {}};
    EXPECT_EQ(BuildRequestPayload(document, {std::move(user), std::move(password)}, request.payload), S_OK);
    // A new handler is built for each request, so a limit a test changes before calling Ask takes
    // effect, and anything kept between calls lives in the database or the fixture's members.
    ClientRequests requests(Db(), limits_, throttle_, log_);
    return requests.Handle(request);
  }

  /// The code of an SMS_ERROR reply; 0 for any other reply.
  static int32_t ErrorCode(const DataReply& reply) {
    std::u16string message;
    int32_t code = 0;
    // Returning 0 for any reply that is not an error lets tables of cases use 0 to mean accepted.
    if (reply.command == SMS_ERROR) {
      EXPECT_EQ(ReadErrorPayload(reply.payload, message, code), S_OK);
    }
    return code;
  }

  // store_->Enqueue writes each row's id back into the message, and that is what the returned
  // vector collects; phones and texts are numbered from 0, giving "+79000", "text 0" and so on.
  std::vector<int64_t> Enqueue(int32_t user_id, int count) {
    std::vector<OutgoingMessage> messages(count);
    for (int i = 0; i < count; ++i) {
      messages[i].user_id = user_id;
      messages[i].phone = "+7900" + std::to_string(i);
      messages[i].text = "text " + std::to_string(i);
    }
    DbError error;
    EXPECT_TRUE(store_->Enqueue(messages, &error)) << DatabaseErrorText(error);
    std::vector<int64_t> ids;
    for (const OutgoingMessage& message : messages) ids.push_back(message.id);
    return ids;
  }

  /// Ends message `id`: refused by the device with `errcode`, or with 0 accepted and then
  /// reported delivered.
  void Finish(int64_t id, int32_t errcode) {
    // StoreSendResult stores this handle and ApplyStatusReport finds the message by thread 100
    // together with it; the SEND_STAT test expects id_thread 100 from the Claim.
    constexpr int32_t kHandle = 5;
    bool claimed = false;
    bool matched = false;
    DbError error;
    ASSERT_TRUE(store_->Claim(id, 100, 4, 1, &claimed, &error) && claimed) << DatabaseErrorText(error);
    // The text "refused" is stored even when errcode is 0; the SEND_STAT test reads it back from
    // the failed message.
    ASSERT_TRUE(store_->StoreSendResult(id, errcode, kHandle, "refused", &error)) << DatabaseErrorText(error);
    // Only an accepted send is followed by a delivery report, and `matched` proves that the report
    // found the row.
    if (errcode == 0) {
      ASSERT_TRUE(store_->ApplyStatusReport(100, kHandle, 0, 0, "", &matched, &error) && matched)
          << DatabaseErrorText(error);
    }
  }

  /// Stores a received message and delivers it to `users`; returns its id.
  int64_t Deliver(std::string text, std::vector<int32_t> users, uint8_t group_count = 0, uint8_t group_index = 0) {
    IncomingMessage message;
    message.phone = "+79161234567";
    message.text = std::move(text);
    message.thread_id = 100;
    message.module_id = 4;
    DbError error;
    EXPECT_TRUE(store_->StoreReceived(message, &error)) << DatabaseErrorText(error);
    // The group fields reach SMS_IN through a direct UPDATE after StoreReceived, with group id 9;
    // they are also copied into `message` before Deliver.
    if (group_count != 0) {
      message.group_id = 9;
      message.group_count = group_count;
      message.group_index = group_index;
      SqlQuery(Db(), "UPDATE SMS_IN SET GROUP_ID=9, GROUP_COUNT=:pCount, GROUP_INDEX=:pIndex WHERE ID=:pID")
          .BindInt(":pCount", group_count).BindInt(":pIndex", group_index)
          .BindInt(":pID", static_cast<int32_t>(message.id)).Exec(&error);
    }
    // Hands the message to each user in `users`; the RECV tests then see it only for those users.
    EXPECT_TRUE(store_->Deliver(message.id, 1, users, &error)) << DatabaseErrorText(error);
    return message.id;
  }

  /// The list a reply carries (empty for an empty payload).
  static void ReadReply(const DataReply& reply, CSMSList& list) {
    // Any success HRESULT passes here, not only S_OK.
    ASSERT_TRUE(SUCCEEDED(ReadListPayload(reply.payload, list)));
  }

  // Defaults, which a test lowers before Ask; the throttle is one object shared by every Ask
  // within a single test.
  RequestLimits limits_;
  LogonThrottle throttle_;
  // The log sink drops every line; these tests check replies and rows, not the log.
  GatewayLog log_{kLogLevelAll, [](std::string_view) {}};
  std::unique_ptr<MessageStore> store_;
};

// Unknown user, wrong password, empty password and a disabled account get the same bytes back,
// and none of them stores anything or marks a logon.
TEST_P(ClientRequestsTest, EveryFailedLogonGetsTheSameAnswerAndNothingHappens) {
  const struct {
    std::u16string user;
    std::u16string password;
  } cases[] = {{u"nobody", u"x"}, {u"web", u"bad"}, {u"web", u""}, {u"web", u"xx"}, {u"off", u"z"}, {u"WEB", u"x"}};
  std::vector<std::uint8_t> first;
  for (const auto& logon : cases) {
    // Every case sends the same document with no recorded login, so the only difference between
    // replies can come from the logon check.
    const DataReply reply = Ask(SMS_SEND, Document({{u"+7901", u"hi"}}), logon.user, logon.password, u"");
    EXPECT_EQ(reply.command, SMS_ERROR);
    EXPECT_EQ(ErrorCode(reply), CLIENT_E_ACCESS_DENIED);
    // The first failure's bytes become the reference; each later payload must match it byte for
    // byte, so a reply reveals nothing about which check failed.
    if (first.empty()) first = reply.payload;
    EXPECT_EQ(reply.payload, first);
    EXPECT_EQ(reply.recorded_login, u"");
  }
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE LAST_LOGIN IS NOT NULL"), 0);
}

TEST_P(ClientRequestsTest, LogonIsRecordedOncePerConnection) {
  // The clock is pinned and later advanced by hand, so that the stored LAST_LOGIN can be compared
  // with a known day count.
  ScopedClockOverride clock(std::chrono::sys_days{std::chrono::year{2024} / 3 / 10} + 9h);
  const double first = LocalDayCountNow();
  const DataReply reply = Ask(SMS_SEND_STAT, u"", u"web", u"x", u"");
  EXPECT_EQ(reply.command, SMS_SEND_STAT);
  EXPECT_EQ(reply.recorded_login, u"web");
  // One hour is 1/24 of a day, far beyond kMillisecond, so if the second Ask wrote LAST_LOGIN the
  // check at the end would fail.
  clock.Advance(1h);
  // Handing back the login the first reply recorded marks this connection as logged on already.
  Ask(SMS_SEND_STAT, u"", u"web", u"x", reply.recorded_login);
  SqlQuery query(Db(), "SELECT LAST_LOGIN FROM SMS_USERS WHERE ID=2");
  DbError error;
  ASSERT_TRUE(query.Exec(&error) && query.Next()) << DatabaseErrorText(error);
  ASSERT_TRUE(query.DateTime("LAST_LOGIN").has_value());
  EXPECT_NEAR(*query.DateTime("LAST_LOGIN"), first, kMillisecond);
}

TEST_P(ClientRequestsTest, SendQueuesEveryPartAsTheClientCutIt) {
  // The first phone's surrounding spaces are expected to be trimmed; the Cyrillic text checks that
  // non-ASCII text is stored unchanged.
  const DataReply reply = Ask(SMS_SEND, Document({{u" +7901 ", u"first half", 7, 2, 1},
                                                  {u"+7901", u"second half", 7, 2, 2},
                                                  {u"+7902", u"Привет", 0, 0, 0}}));
  EXPECT_EQ(reply.command, SMS_SEND);
  // A successful send answers with its own command and an empty payload.
  EXPECT_TRUE(reply.payload.empty());
  std::vector<OutgoingMessage> queued;
  DbError error;
  // The checks by index rely on LoadUserState listing rows in the order they were stored.
  ASSERT_TRUE(store_->LoadUserState(kWeb, kAll, &queued, &error)) << DatabaseErrorText(error);
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].phone, "+7901");
  EXPECT_EQ(queued[0].text, "first half");
  EXPECT_EQ(queued[1].group_id, 7);
  EXPECT_EQ(queued[1].group_count, 2);
  EXPECT_EQ(queued[1].group_index, 2);
  EXPECT_EQ(queued[2].text, "Привет");
  EXPECT_EQ(queued[2].origin, MessageOrigin::Client);
  // TOTAL_SEND counts every part, so it is 3 here.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE ID=2 AND TOTAL_SEND=3"), 1);
}

// The desktop client sends one text to several phones under one group id: each phone's parts
// count on their own.
TEST_P(ClientRequestsTest, PartsOfOneGroupToSeveralPhonesCountPerPhone) {
  // Two phones × three parts under group id 5 make six records; counted per phone each phone has
  // 3, within the limit, while counted per group id there would be 6 and the request would be
  // refused.
  limits_.max_parts_per_message = 3;
  std::vector<Part> parts;
  for (const char16_t* phone : {u"+7901", u"+7902"}) {
    for (uint8_t index = 1; index <= 3; ++index) parts.push_back({phone, u"p", 5, 3, index});
  }
  EXPECT_EQ(Ask(SMS_SEND, Document(parts)).command, SMS_SEND);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 6);
}

TEST_P(ClientRequestsTest, RefusedSendsStoreNothing) {
  // With a limit of 2, a third record under one group id is refused, and so is a lone part that
  // claims a three-part text.
  limits_.max_parts_per_message = 2;
  const struct {
    const char* name;
    std::u16string document;
    HRESULT code;
  } cases[] = {
      {"three parts under one group id", Document({{u"+7901", u"a", 4, 2, 1}, {u"+7901", u"b", 4, 2, 2},
                                                   {u"+7901", u"c", 4, 2, 2}}), CLIENT_E_TOO_MANY_PARTS},
      {"a part of a three-part text", Document({{u"+7901", u"a", 4, 3, 1}}), CLIENT_E_TOO_MANY_PARTS},
      {"an empty phone", Document({{u"+7901", u"a"}, {u"", u"b"}}), CLIENT_E_NO_PHONE},
      {"a blank phone", Document({{u"  ", u"b"}}), CLIENT_E_NO_PHONE},
  };
  for (const auto& refused : cases) {
    const DataReply reply = Ask(SMS_SEND, refused.document);
    EXPECT_EQ(reply.command, SMS_ERROR) << refused.name;
    EXPECT_EQ(ErrorCode(reply), refused.code) << refused.name;
  }
  // Zero rows after every case: a refusal stores nothing at all from the request.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
}

// A number reaches a modem inside the PDU it types after the prompt, where ESC or Ctrl-Z
// would end the PDU early: one such number refuses the whole request, the good messages
// beside it included, with its own code and text.
TEST_P(ClientRequestsTest, SendsToNumbersThatAreNotNumbersStoreNothing) {
  // A phone trimmed at its ends was accepted above, but an inner space, letters, a second or lone
  // '+', control characters, and 21 digits are all refused here.
  const std::u16string refused_phones[] = {
      u"+7916\x1B" u"AT+CMGD=1,4", u"+7916\x1A", u"+7916\r", u"+7916\n", u"+7916abc",
      u"++7916", u"+", std::u16string(21, u'9'), u"+7916 1234567",
  };
  for (const std::u16string& phone : refused_phones) {
    // Printing the phone as UTF-8 names the failing case in the test output.
    SCOPED_TRACE(testing::PrintToString(Utf8FromUtf16(phone)));
    // A good message comes first, so the refusal must cover the whole request.
    const DataReply reply = Ask(SMS_SEND, Document({{u"+7901", u"a"}, {phone, u"b"}}));
    ASSERT_EQ(reply.command, SMS_ERROR);
    std::u16string text;
    int32_t code = 0;
    ASSERT_EQ(ReadErrorPayload(reply.payload, text, code), S_OK);
    EXPECT_EQ(code, CLIENT_E_BAD_PHONE);
    EXPECT_EQ(text, u"A message's phone is not a number: only a leading '+' and digits are allowed, 16 characters at most.");
  }
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
  // TOTAL_SEND stays at 0, so the counter is not touched on a refusal.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE ID=2 AND TOTAL_SEND=0"), 1);
}

// What a hand-made document carries, raw or as a character reference, is what is checked.
TEST_P(ClientRequestsTest, ControlCharactersInTheDocumentTextAreRefusedInEitherForm) {
  // Raw control characters as well as decimal and hex character references; the check must run on
  // the parsed value, not on the document text.
  const std::u16string phones[] = {u"+7916\x1B" u"AT", u"+7916&#27;AT", u"+7916&#x1A;", u"+7916&#13;"};
  for (const std::u16string& phone : phones) {
    SCOPED_TRACE(testing::PrintToString(Utf8FromUtf16(phone)));
    // Written by hand with the credentials as attributes, because a list writer would escape the
    // control characters, not leave them raw.
    const std::u16string document = u"<MESSAGES username=\"web\" usercode=\"x\">"
                                    u"<MESSAGE phone=\"" + phone + u"\" sms_text=\"a\"/></MESSAGES>";
    ClientRequests requests(Db(), limits_, throttle_, log_);
    const DataReply reply = requests.Handle(DataRequest{SMS_SEND, PayloadFromText(document), {}, {}});
    EXPECT_EQ(ErrorCode(reply), CLIENT_E_BAD_PHONE);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
}

// The cases cover an empty payload, an unclosed tag, a root whose name differs only in case, a
// command the handler has no case for, and an SMS_ERROR sent as if it were a request.
TEST_P(ClientRequestsTest, MalformedRequestsAndUnknownCommandsAnswerError) {
  const struct {
    const char* name;
    std::uint16_t command;
    std::vector<std::uint8_t> payload;
    HRESULT code;
  } cases[] = {
      {"no payload", SMS_SEND, {}, CLIENT_E_BAD_REQUEST},
      {"not XML", SMS_SEND, PayloadFromText(u"<MESSAGES username='web' usercode='x'"), CLIENT_E_BAD_REQUEST},
      {"another root", SMS_RECV, PayloadFromText(u"<messages username='web' usercode='x'/>"), CLIENT_E_BAD_REQUEST},
      {"unknown command", 0x8A07, PayloadFromText(u"<MESSAGES username='web' usercode='x'/>"), CLIENT_E_UNKNOWN_COMMAND},
      {"an error is no request", SMS_ERROR, PayloadFromText(u"<MESSAGES username='web' usercode='x'/>"),
       CLIENT_E_UNKNOWN_COMMAND},
  };
  for (const auto& bad : cases) {
    ClientRequests requests(Db(), limits_, throttle_, log_);
    const DataReply reply = requests.Handle(DataRequest{bad.command, bad.payload, {}, {}});
    EXPECT_EQ(reply.command, SMS_ERROR) << bad.name;
    EXPECT_EQ(ErrorCode(reply), bad.code) << bad.name;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 0);
}

// The logon is checked on the document's header before any record is built, so a stranger's
// huge request costs no records; then only MESSAGE elements count, up to the set number.
TEST_P(ClientRequestsTest, TheLogonIsCheckedBeforeTheMessagesAreRead) {
  // The root carries no credentials; Ask adds them when it builds the request payload.
  limits_.max_messages_per_request = 3;
  const auto document = [](int count, std::u16string_view extra) {
    std::u16string text = u"<MESSAGES>";
    for (int i = 0; i < count; ++i) text += u"<MESSAGE phone=\"+7901\" sms_text=\"a\"/>";
    return text + std::u16string(extra) + u"</MESSAGES>";
  };
  const struct {
    const char* name;
    std::u16string password;
    std::u16string document;
    HRESULT code;  // 0: accepted
  } cases[] = {
      {"a stranger's request of too many messages", u"bad", document(4, u""), CLIENT_E_ACCESS_DENIED},
      {"a stranger's request with other elements", u"bad", document(1, u"<X/>"), CLIENT_E_ACCESS_DENIED},
      {"too many messages", u"x", document(4, u""), CLIENT_E_TOO_MANY_MESSAGES},
      {"an element that is no MESSAGE", u"x", document(1, u"<MESSAGEX phone=\"+7902\"/>"), CLIENT_E_BAD_REQUEST},
      {"as many as allowed, text between them skipped", u"x", document(3, u"text"), 0},
  };
  for (const auto& request : cases) {
    const DataReply reply = Ask(SMS_SEND, request.document, u"web", request.password, u"");
    EXPECT_EQ(ErrorCode(reply), request.code) << request.name;
  }
  // Only the last case is accepted, so exactly its three rows are stored.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), 3);
}

// A device would cut a longer text short: each record is one part as the client cut it.
TEST_P(ClientRequestsTest, TextsLongerThanOnePartCarriesAreRefused) {
  const auto repeated = [](std::u16string_view unit, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  const struct {
    std::u16string text;
    uint8_t group_count;
    bool accepted;
  } cases[] = {
      {repeated(u"a", 160), 0, true},  {repeated(u"a", 161), 0, false}, {repeated(u"é", 160), 0, true},
      {repeated(u"a", 152), 2, true},  {repeated(u"a", 153), 2, false}, {repeated(u"ж", 70), 0, true},
      {repeated(u"ж", 71), 0, false},  {repeated(u"ж", 67), 2, true},  {repeated(u"ж", 68), 2, false},
      {repeated(u"a", 160) + u"ж", 0, false},
  };
  int accepted = 0;
  for (const auto& entry : cases) {
    // Every case uses group id 3, index 1; a group_count of 0 marks a text sent whole.
    const DataReply reply = Ask(SMS_SEND, Document({{u"+7901", entry.text, 3, entry.group_count, 1}}));
    EXPECT_EQ(ErrorCode(reply), entry.accepted ? 0 : CLIENT_E_TEXT_TOO_LONG)
        << entry.text.size() << " units, group of " << int{entry.group_count};
    accepted += entry.accepted ? 1 : 0;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_OUT"), accepted);
}

// The command-line sender prints an empty queue only when the reply holds a document; a reply
// without payload would leave it waiting until its time-out.
TEST_P(ClientRequestsTest, SendStatWithoutMessagesIsAnEmptyList) {
  // A message of the other user makes the table non-empty while web's queue stays empty.
  Enqueue(kOther, 1);
  const DataReply reply = Ask(SMS_SEND_STAT, u"");
  EXPECT_EQ(reply.command, SMS_SEND_STAT);
  CSMSList states;
  // S_OK and a username on the list show that the reply holds a document, even with no records in
  // it.
  EXPECT_EQ(ReadListPayload(reply.payload, states), S_OK);
  EXPECT_EQ(states.Count(), 0u);
  EXPECT_EQ(states.username, u"web");
}

TEST_P(ClientRequestsTest, SendStatCarriesTheUsersStatesForConfirmation) {
  const std::vector<int64_t> ids = Enqueue(kWeb, 2);
  Enqueue(kOther, 1);
  // The second message is finished with an error; the first stays queued.
  Finish(ids[1], SMS_E_NOT_SENT);
  const DataReply reply = Ask(SMS_SEND_STAT, u"");
  ASSERT_EQ(reply.command, SMS_SEND_STAT);
  CSMSList states;
  ReadReply(reply, states);
  EXPECT_EQ(states.username, u"web");
  EXPECT_EQ(states.usercode, u"x");
  // Two records, because the other user's message is left out.
  ASSERT_EQ(states.Count(), 2u);
  const CSMSMessage& queued = *states.At(0);
  EXPECT_EQ(queued.id, ids[0]);
  EXPECT_EQ(queued.phone, u"+79000");
  EXPECT_EQ(queued.sms_text, u"text 0");
  EXPECT_EQ(queued.process, out_process::kQueued);
  EXPECT_EQ(queued.direct, 0);
  EXPECT_EQ(queued.id_user, kWeb);
  const CSMSMessage& failed = *states.At(1);
  EXPECT_EQ(failed.process, out_process::kFinished);
  EXPECT_EQ(failed.errcode, SMS_E_NOT_SENT);
  EXPECT_EQ(failed.errmsg, u"refused");
  EXPECT_EQ(failed.id_thread, 100);
}

// Clients know the states 0, 1 and 2: a message its report said delivered is finished.
TEST_P(ClientRequestsTest, SendStatShowsADeliveredMessageAsFinishedWithoutError) {
  const std::vector<int64_t> ids = Enqueue(kWeb, 1);
  // With errcode 0 Finish also applies a delivery report; the client is still shown state
  // finished.
  Finish(ids[0], 0);
  CSMSList states;
  ReadReply(Ask(SMS_SEND_STAT, u""), states);
  ASSERT_EQ(states.Count(), 1u);
  EXPECT_EQ(states.At(0)->process, out_process::kFinished);
  EXPECT_EQ(states.At(0)->errcode, 0);
}

TEST_P(ClientRequestsTest, SendStatHoldsAtMostTheReplyLimitOldestFirst) {
  // A limit of 2 with 3 queued messages leaves out the newest one.
  limits_.max_reply_messages = 2;
  const std::vector<int64_t> ids = Enqueue(kWeb, 3);
  CSMSList states;
  ReadReply(Ask(SMS_SEND_STAT, u""), states);
  ASSERT_EQ(states.Count(), 2u);
  EXPECT_EQ(states.At(0)->id, ids[0]);
  EXPECT_EQ(states.At(1)->id, ids[1]);
}

// Long texts make big records: a reply stops short of its byte budget (the rest come after
// the confirmation), but always carries the oldest record, so that a client makes progress.
TEST_P(ClientRequestsTest, StateAndReceiveRepliesStayWithinTheirByteBudget) {
  // Ten outgoing and ten incoming messages, each of 150 characters, give every reply records of a
  // similar size.
  const std::vector<int64_t> ids = Enqueue(kWeb, 10);
  for (int i = 0; i < 10; ++i) Deliver(std::string(150, 'r'), {kWeb});
  const struct {
    std::size_t budget;
    std::size_t fewest;
    std::size_t most;
  } cases[] = {{1, 1, 1}, {6000, 2, 9}, {1 << 20, 10, 10}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.budget);
    limits_.max_reply_bytes = entry.budget;
    for (const std::uint16_t command : {SMS_SEND_STAT, SMS_RECV}) {
      const DataReply reply = Ask(command, u"");
      CSMSList list;
      ReadReply(reply, list);
      EXPECT_GE(list.Count(), entry.fewest) << command;
      EXPECT_LE(list.Count(), entry.most) << command;
      // The size is only checked with more than one record, since a single oldest record may go
      // over the budget.
      if (list.Count() > 1) {
        EXPECT_LE(reply.payload.size(), entry.budget) << command;
      }
      if (command == SMS_SEND_STAT && list.Count() > 0) {
        EXPECT_EQ(list.At(0)->id, ids[0]);
      }
    }
  }
}

TEST_P(ClientRequestsTest, SendConfirmRemovesOnlyTheUsersFinishedMessages) {
  const std::vector<int64_t> mine = Enqueue(kWeb, 3);
  const std::vector<int64_t> theirs = Enqueue(kOther, 1);
  // mine[0] is delivered, mine[1] stays queued, mine[2] failed, and theirs[0] belongs to the other
  // user.
  Finish(mine[0], 0);
  Finish(mine[2], SMS_E_NOT_SENT);
  Finish(theirs[0], SMS_E_NOT_SENT);
  // All four ids are confirmed, but only the user's finished ones, mine[0] and mine[2], should go.
  EXPECT_EQ(Ask(SMS_SEND_CONFIRM, IdsDocument({mine[0], mine[1], mine[2], theirs[0]})).command, SMS_SEND_CONFIRM);
  CSMSList states;
  ReadReply(Ask(SMS_SEND_STAT, u""), states);
  ASSERT_EQ(states.Count(), 1u);
  EXPECT_EQ(states.At(0)->id, mine[1]);
  // The other user still sees its own message, so another user's id in a confirmation removes
  // nothing.
  ReadReply(Ask(SMS_SEND_STAT, u"", u"other", u"y", u"other"), states);
  ASSERT_EQ(states.Count(), 1u);
  EXPECT_EQ(states.At(0)->id, theirs[0]);
}

TEST_P(ClientRequestsTest, ReceiveIsEmptyPayloadWithoutMessages) {
  Deliver("for the other", {kOther});
  const DataReply reply = Ask(SMS_RECV, u"");
  EXPECT_EQ(reply.command, SMS_RECV);
  // Unlike SEND_STAT, an empty receive answers with no payload at all.
  EXPECT_TRUE(reply.payload.empty());
}

TEST_P(ClientRequestsTest, ReceiveAndConfirmTakeOnlyTheUsersMessages) {
  const int64_t whole = Deliver("hello", {kWeb});
  // Part 1 of 2 is delivered to both users, so each keeps their own copy to receive and confirm.
  const int64_t part = Deliver("half", {kWeb, kOther}, 2, 1);
  const int64_t theirs = Deliver("not yours", {kOther});
  CSMSList received;
  ReadReply(Ask(SMS_RECV, u""), received);
  ASSERT_EQ(received.Count(), 2u);
  EXPECT_EQ(received.At(0)->id, whole);
  EXPECT_EQ(received.At(0)->sms_text, u"hello");
  EXPECT_EQ(received.At(0)->phone, u"+79161234567");
  EXPECT_EQ(received.At(0)->type, 1);
  EXPECT_EQ(received.At(0)->direct, 1);
  EXPECT_EQ(received.At(1)->group_count, 2);
  EXPECT_EQ(received.At(1)->group_index, 1);

  // Confirming another user's message removes nothing; TOTAL_RECV then counts web's one confirmed
  // message.
  EXPECT_EQ(Ask(SMS_RECV_CONFIRM, IdsDocument({whole, theirs})).command, SMS_RECV_CONFIRM);
  ReadReply(Ask(SMS_RECV, u""), received);
  ASSERT_EQ(received.Count(), 1u);
  EXPECT_EQ(received.At(0)->id, part);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE ID=2 AND TOTAL_RECV=1"), 1);
  ReadReply(Ask(SMS_RECV, u"", u"other", u"y", u"other"), received);
  EXPECT_EQ(received.Count(), 2u);
  // The other user's counter stays at 0 although web named that user's message in its
  // confirmation.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_USERS WHERE ID=3 AND TOTAL_RECV=0"), 1);
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
  EXPECT_TRUE(ConstantTimeEqual("*x", "*x"));
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  // Texts of different length, in either order, or where one is a prefix of the other, are not
  // equal.
  EXPECT_FALSE(ConstantTimeEqual("*x", "*"));
  EXPECT_FALSE(ConstantTimeEqual("*", "*x"));
  EXPECT_FALSE(ConstantTimeEqual("*x", "*y"));
  EXPECT_FALSE(ConstantTimeEqual("", "*"));
}

// Runs every test of the fixture once per database engine, named after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, ClientRequestsTest, kBothEngines, EngineName());

}  // namespace
