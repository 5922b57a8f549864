/*
 * Runs Converse against a TestService on the loopback address while the service's side plays a
 * script on a second thread. Each test checks the exit code, what the service received and what
 * was printed into a memory stream. Covered are message mode sending and then asking for the
 * queue, stat printing, clear confirming, error replies, unreachable servers and time-outs. Every
 * run ends with kExitDone, so failures show only in the printed text.
 */
#include "push/push_conversation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "push/message_source.h"
#include "push/message_splitter.h"
#include "push/push_texts.h"
#include "session/data_command.h"
#include "testsupport/test_service.h"

namespace {

using namespace std::chrono_literals;

/// A stream the conversation prints into, read back as text.
class MemoryOutput {
 public:
  // The stream updates data_ and size_ on flush or close, and it grows its buffer as it is
  // written. The destructor closes before freeing, because the close can still move the buffer.
  MemoryOutput() : stream_(::open_memstream(&data_, &size_)) {}
  ~MemoryOutput() {
    std::fclose(stream_);
    std::free(data_);
  }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;

  std::FILE* Stream() const { return stream_; }
  // The flush brings data_ and size_ up to date with everything written so far.
  std::string Text() {
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

// Saves the list as an XML document and converts it with PayloadFromText, so replies can also be
// compared byte for byte.
std::vector<std::uint8_t> ListPayloadOf(const CSMSList& list) {
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return PayloadFromText(document);
}

/// A parameterised case's name: its `name` field.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& test_case) {
  return test_case.param.name;
}

// Every error the conversation prints is followed by a blank line.
std::string Error(std::string_view text) { return std::string(text) + "\n\n"; }

/// Runs the conversation against a TestService whose side `play` acts on its own thread.
class PushConversationTest : public ::testing::Test {
 protected:
  // The same user and password go on both the options and the list, and the tests look for them in
  // each request the service reads.
  PushConversationTest() {
    options_.user = "alice";
    options_.password = "pw";
    list_.username = u"alice";
    list_.usercode = u"pw";
  }

  /// Converses in `mode` with the service (at `port`, by default the test service's),
  /// waiting at most `wait` for each event. Returns the exit code.
  int Talk(PushMode mode, const std::function<void(TestService&)>& play,
           std::chrono::milliseconds wait = 5000ms, std::uint16_t port = 0) {
    // Port 0 selects the service's own port. The script thread captures by reference and is joined
    // before returning, so the service and the captured locals outlive it.
    options_.mode = mode;
    options_.server = "127.0.0.1:" + std::to_string(port != 0 ? port : service_.Port());
    std::thread peer([&] { play(service_); });
    const int code = Converse(options_, list_, output_.Stream(), wait);
    peer.join();
    return code;
  }

  PushOptions options_;
  CSMSList list_;
  TestService service_;
  MemoryOutput output_;
};

/// The service's side up to the stat request: start exchange (its block into `block`), the
/// SMS_SEND request (into `send`) answered, the SMS_SEND_STAT request (into `stat`) read.
void ServeUpToStat(TestService& service, StartBlock& block, Packet& send, Packet& stat) {
  // A failed ASSERT returns only from this helper. The caller's script then goes on, with the
  // failure recorded.
  ASSERT_TRUE(service.Handshake(block));
  ASSERT_TRUE(service.ReadData(send));
  ASSERT_EQ(send.header.Command, SMS_SEND);
  ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND, SMS_SEND)));
  ASSERT_TRUE(service.ReadData(stat));
  ASSERT_EQ(stat.header.Command, SMS_SEND_STAT);
}

/// The service's whole side of a stat run: answers the stat request with `reply`.
std::function<void(TestService&)> AnswerStat(std::vector<std::uint8_t> reply) {
  // The reply is captured by value, so the returned script does not depend on the argument's
  // lifetime.
  return [reply](TestService& service) {
    StartBlock block;
    Packet send;
    Packet stat;
    ServeUpToStat(service, block, send, stat);
    ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT), reply));
  };
}

// Two phones with 161 units each split into two parts apiece, so four messages are sent and the
// fourth is the second phone's group 2. The stat request carries an empty list but the same user
// and password. The empty queue reply prints only kQueryEmptyText.
TEST_F(PushConversationTest, MessageModeSendsTheSplitPartsWithTheUserAndAsksForTheQueue) {
  CSMSList built;
  AddMessages(u"+7916;+7917", std::u16string(161, u'a'), built);
  SplitMessages(built, list_);
  StartBlock block;
  CSMSList sent;
  CSMSList stat_request;
  const int code = Talk(PushMode::kMessage, [&](TestService& service) {
    Packet send;
    Packet stat;
    ServeUpToStat(service, block, send, stat);
    EXPECT_EQ(send.header.DestinationThreadID, kDataThreadID);
    EXPECT_EQ(ReadListPayload(send.payload, sent), S_OK);
    EXPECT_EQ(ReadListPayload(stat.payload, stat_request), S_OK);
    ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT),
                                   ListPayloadOf(CSMSList())));
  });
  EXPECT_EQ(code, kExitDone);
  EXPECT_EQ(block.AppName, u"TelvanePush");
  EXPECT_EQ(block.ClientName, u"User");
  EXPECT_EQ(block.ClientTag, u"CNCK");
  ASSERT_EQ(sent.Count(), 4u);
  EXPECT_EQ(sent.At(0)->phone, u"+7916");
  EXPECT_EQ(sent.At(0)->sms_text, std::u16string(152, u'a'));
  EXPECT_EQ(sent.At(1)->group_index, 2);
  EXPECT_EQ(sent.At(3)->phone, u"+7917");
  EXPECT_EQ(sent.At(3)->group_id, 2);
  EXPECT_EQ(sent.username, u"alice");
  EXPECT_EQ(sent.usercode, u"pw");
  EXPECT_EQ(stat_request.Count(), 0u);
  EXPECT_EQ(stat_request.username, u"alice");
  EXPECT_EQ(stat_request.usercode, u"pw");
  EXPECT_EQ(output_.Text(), std::string(kQueryEmptyText) + "\n");
}

TEST_F(PushConversationTest, StatModePrintsEachQueueEntryWithItsState) {
  CSMSList queue;
  const struct {
    std::int32_t process;
    HRESULT errcode;
  } states[] = {{0, 0}, {1, 0}, {2, 0}, {2, static_cast<HRESULT>(0xC9000009)}};
  // The id is advanced before the phone is built, so id 10 gets phone "+71". Only the error entry
  // prints errmsg, although every entry carries one.
  std::int32_t id = 10;
  for (const auto& state : states) {
    auto message = std::make_unique<CSMSMessage>();
    message->id = id++;
    message->phone = u"+7" + std::u16string(1, static_cast<char16_t>(u'0' + id % 10));
    message->process = state.process;
    message->errcode = state.errcode;
    message->errmsg = u"no route";
    queue.Add(std::move(message));
  }
  EXPECT_EQ(Talk(PushMode::kStat, AnswerStat(ListPayloadOf(queue))), kExitDone);
  EXPECT_EQ(output_.Text(),
            "ID:10 Phone:+71 IN QUERY...\n"
            "ID:11 Phone:+72 PROCESSING...\n"
            "ID:12 Phone:+73 SENDED\n"
            "ID:13 Phone:+74 ERROR [0xC9000009] no route\n");
}

// A reply that carries only the text's terminator has a payload, and an empty list in it.
TEST_F(PushConversationTest, AStatReplyOfOnlyTheTerminatorIsAnEmptyQueue) {
  // Unlike a reply with no payload at all, which times out below, a payload holding only the
  // terminator counts as an empty queue.
  EXPECT_EQ(Talk(PushMode::kStat, AnswerStat(PayloadFromText(u""))), kExitDone);
  EXPECT_EQ(output_.Text(), std::string(kQueryEmptyText) + "\n");
}

// Clearing an empty queue still confirms it, sending back the stat reply as it came.
TEST_F(PushConversationTest, ClearModeConfirmsTheListedQueue) {
  // The confirm must carry the stat reply's bytes unchanged, and "OK" is printed only after the
  // service answers it.
  const std::vector<std::uint8_t> reply = ListPayloadOf(CSMSList());
  Packet confirm;
  const int code = Talk(PushMode::kClear, [&](TestService& service) {
    AnswerStat(reply)(service);
    ASSERT_TRUE(service.ReadData(confirm));
    ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND_CONFIRM, SMS_SEND_CONFIRM)));
  });
  EXPECT_EQ(code, kExitDone);
  EXPECT_EQ(confirm.header.Command, SMS_SEND_CONFIRM);
  EXPECT_EQ(confirm.header.DestinationThreadID, kDataThreadID);
  EXPECT_EQ(confirm.payload, reply);
  EXPECT_EQ(output_.Text(), std::string(kQueryEmptyText) + "\nClear query...OK\n");
}

struct ErrorReply {
  const char* name;
  bool with_payload;
  std::string expected;
};

class PushErrorReplyTest : public PushConversationTest, public ::testing::WithParamInterface<ErrorReply> {};

// An error reply ends the run at once: the short wait would otherwise print the time-out.
TEST_P(PushErrorReplyTest, PrintsTheErrorMessageAndStops) {
  // With a payload, the error text (code 5) is printed followed by a blank line. Without one,
  // nothing is printed. In both cases the 500 ms wait shows that the run ends without waiting for
  // a time-out.
  std::vector<std::uint8_t> payload;
  if (GetParam().with_payload) {
    ASSERT_EQ(BuildErrorPayload(u"Wrong password", 5, payload), S_OK);
  }
  const int code = Talk(
      PushMode::kStat,
      [&](TestService& service) {
        StartBlock block;
        Packet send;
        ASSERT_TRUE(service.Handshake(block));
        ASSERT_TRUE(service.ReadData(send));
        ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_ERROR, SMS_SEND), payload));
      },
      500ms);
  EXPECT_EQ(code, kExitDone);
  EXPECT_EQ(output_.Text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, PushErrorReplyTest,
                         ::testing::Values(ErrorReply{"WithMessage", true, Error("Wrong password")},
                                           ErrorReply{"WithoutPayload", false, ""}),
                         CaseName<ErrorReply>);

TEST_F(PushConversationTest, RefusedPortPrintsTheUnreachableText) {
  // The service is destroyed at the end of the block, so its port no longer accepts and the
  // connection is refused.
  std::uint16_t closed_port = 0;
  {
    TestService gone;
    closed_port = gone.Port();
  }
  EXPECT_EQ(Talk(PushMode::kStat, [](TestService&) {}, 5000ms, closed_port), kExitDone);
  EXPECT_EQ(output_.Text(), Error(kUnreachableText));
}

TEST_F(PushConversationTest, ConnectionClosedByTheServicePrintsTheUnreachableText) {
  EXPECT_EQ(Talk(PushMode::kStat,
                 [](TestService& service) {
                   StartBlock block;
                   ASSERT_TRUE(service.Handshake(block));
                   service.CloseConnection();
                 }),
            kExitDone);
  EXPECT_EQ(output_.Text(), Error(kUnreachableText));
}

TEST_F(PushConversationTest, ServerWithoutAValidPortPrintsTheUnreachableText) {
  // A port that is not a number fails before any connection, so no service script is needed and
  // Converse is called directly.
  options_.server = "127.0.0.1:http";
  EXPECT_EQ(Converse(options_, list_, output_.Stream(), 5000ms), kExitDone);
  EXPECT_EQ(output_.Text(), Error(kUnreachableText));
}

struct SilentService {
  const char* name;
  std::function<void(TestService&)> play;
};

class PushTimeoutTest : public PushConversationTest, public ::testing::WithParamInterface<SilentService> {};

// With only 500 ms allowed for each event, a service that never answers, or a stat reply with no
// payload, ends in the time-out text.
TEST_P(PushTimeoutTest, PrintsTheTimeoutText) {
  EXPECT_EQ(Talk(PushMode::kStat, GetParam().play, 500ms), kExitDone);
  EXPECT_EQ(output_.Text(), Error(kTimeoutText));
}

INSTANTIATE_TEST_SUITE_P(
    Services, PushTimeoutTest,
    ::testing::Values(SilentService{"NeverAnswers",
                                    [](TestService& service) {
                                      StartBlock block;
                                      Packet send;
                                      ASSERT_TRUE(service.Handshake(block));
                                      ASSERT_TRUE(service.ReadData(send));
                                    }},
                      SilentService{"StatReplyWithoutPayload", AnswerStat({})}),
    CaseName<SilentService>);

// The wait is timeout_seconds in milliseconds: 7 gives 7000 ms.
TEST(PushEventWait, IsTheTimeoutInSeconds) {
  PushOptions options;
  options.timeout_seconds = 7;
  EXPECT_EQ(EventWait(options), 7000ms);
}

}  // namespace
