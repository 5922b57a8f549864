// Sending through the device: the AT+CMGS exchange, the device's verdicts, the retries of
// error 500 and the time limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "atphone/tests/agent_harness.h"
#include "atphone/tests/chat_peer.h"
#include "core/result_codes.h"
#include "core/sms_list.h"
#include "testsupport/file_text.h"
#include "testsupport/temp_dir.h"

namespace {

// Batch builds every message from these two values, and the PDU line in Attempt is the one
// expected for them, so changing either makes that Expect step fail.
constexpr std::u16string_view kPhone = u"+79161234567";
constexpr std::u16string_view kText = u"Hi";

/// One send attempt of the "Hi" message up to the PDU, then `answer` (chat lines).
std::string Attempt(std::string_view answer) {
  // Escapes are doubled so the chat parser, not the compiler, turns them into bytes; the device's
  // prompt goes raw as CR LF '>' space, and the PDU line ends in Ctrl-Z, which ends it without a
  // CR.
  return "> AT+CMGF=0\n< OK\n> AT+CMGS=16\n>\n<raw \\r\\n>\\x20\n"
         "> 0031000B919761214365F70000FF02C834\\x1A\n" + std::string(answer);
}

/// A MESSAGES document of `count` copies of the "Hi" message, `process` set to 1 so that
/// an untouched state shows.
std::u16string Batch(int count) {
  CSMSList list;
  for (int i = 0; i < count; ++i) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = kPhone;
    message->sms_text = kText;
    message->process = 1;
    // Ids start at 1, which LandInTheRecord checks survives the send.
    message->id = i + 1;
    list.Add(std::move(message));
  }
  std::u16string xml;
  EXPECT_EQ(list.SaveXml(&xml), S_OK);
  return xml;
}

/// MsgSend of `xml`; the call's result in `*result`, the state document in the list.
void SendBatch(const ComPtr<CATPhone>& agent, std::u16string_view xml, HRESULT* result, CSMSList& state) {
  const BStr input(xml);
  const std::u16string out =
      TextOf([&](BSTR* p) { return agent->MsgSend(0, input.Get(), p); }, result);
  EXPECT_EQ(state.LoadXml(out), S_OK);
}

// One device exchange after connect.chat and the errcode, process and handle expected in the
// single record it leaves.
struct SendCase {
  const char* name;
  std::string exchange;  // after the connection start
  HRESULT errcode;
  std::int32_t process;
  // Eight bits: a reference of 300 lands as 44 (300 - 256).
  std::uint8_t handle;
};

/// Names the case in test listings.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendOutcomes : public ::testing::TestWithParam<SendCase> {};

// The peer plays connect.chat and then the case's exchange; send_wait is shortened so the case
// that runs into the time limit ends quickly.
TEST_P(SendOutcomes, LandInTheRecord) {
  const SendCase& c = GetParam();
  ChatPeer peer(ChatFixture("connect.chat") + c.exchange);
  ComPtr<CATPhone> agent = NewAgent();
  agent->send_wait = 300ms;
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  HRESULT result = E_FAIL;
  CSMSList state;
  SendBatch(agent, Batch(1), &result, state);
  // MsgSend itself succeeds even when the message fails; each message's outcome is only in its
  // record.
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(state.Count(), 1u);
  EXPECT_EQ(state.At(0)->errcode, c.errcode);
  // In this table, cases that end with a verdict from the device (reference, CMS or CME error,
  // ERROR, time limit) give 2, while a missing prompt, an error in its place, no OK to PDU mode or
  // a dropped line keep Batch's 1.
  EXPECT_EQ(state.At(0)->process, c.process);
  EXPECT_EQ(state.At(0)->handle, c.handle);
  EXPECT_EQ(state.At(0)->id, 1);
  // An empty verdict means every scripted step ran and nothing more came, so after three 500
  // errors no fourth attempt was made.
  EXPECT_EQ(peer.Verdict(), "");
}

const std::string kError500 = Attempt("< +CMS ERROR: 500\n");

// Chaining whole attempts makes each retry repeat the AT+CMGF=0 switch and the submit, or the
// script fails.
INSTANTIATE_TEST_SUITE_P(
    Device, SendOutcomes,
    ::testing::Values(
        SendCase{"Accepted", ChatFixture("send_accepted.chat"), S_OK, 2, 45},
        SendCase{"ReferenceKeepsItsLowByte", Attempt("< +CMGS: 300\n< OK\n"), S_OK, 2, 44},
        SendCase{"Error500TwiceThenAccepted", kError500 + kError500 + Attempt("< +CMGS: 7\n< OK\n"),
                 S_OK, 2, 7},
        SendCase{"Error500ThreeTimesIsFinal", kError500 + kError500 + kError500,
                 MakeHResult(0xC70101F4), 2, 0},
        SendCase{"CmeErrorIsNotRetried", Attempt("< +CME ERROR: 10\n"), MakeHResult(0xC701000A), 2, 0},
        SendCase{"PlainError", Attempt("< ERROR\n"), SMS_E_NOT_SENT, 2, 0},
        SendCase{"OkWithoutReferenceRunsIntoTheLimit", Attempt("< OK\n"), SMS_E_TIMEOUT, 2, 0},
        SendCase{"NoPrompt", "> AT+CMGF=0\n< OK\n> AT+CMGS=16\n>\n", SMS_E_NOT_SENT, 1, 0},
        SendCase{"ErrorInsteadOfPrompt", "> AT+CMGF=0\n< OK\n> AT+CMGS=16\n>\n< +CMS ERROR: 304\n",
                 SMS_E_NOT_SENT, 1, 0},
        SendCase{"NoOkToPduMode", "> AT+CMGF=0\n< ERROR\n", SMS_E_NOT_SENT, 1, 0},
        SendCase{"DroppedWhileWaiting", Attempt("<raw \\r\\n+CM\nclose\n"), SMS_E_NOT_SENT, 1, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The middle of three messages uses up its three 500 errors; the third is still sent and gets
// reference 2.
TEST(ATPhoneSend, OneFailedMessageDoesNotStopTheOthers) {
  ChatPeer peer(ChatFixture("connect.chat") + Attempt("< +CMGS: 1\n< OK\n") + kError500 + kError500 +
                kError500 + Attempt("< +CMGS: 2\n< OK\n"));
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  HRESULT result = E_FAIL;
  CSMSList state;
  SendBatch(agent, Batch(3), &result, state);
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(state.Count(), 3u);
  EXPECT_EQ(state.At(0)->errcode, S_OK);
  EXPECT_EQ(state.At(0)->handle, 1);
  EXPECT_EQ(state.At(1)->errcode, MakeHResult(0xC70101F4));
  EXPECT_EQ(state.At(2)->errcode, S_OK);
  EXPECT_EQ(state.At(2)->handle, 2);
  EXPECT_EQ(peer.Verdict(), "");
}

// The first answer holds NUL and other odd bytes before ERROR; the second call on the same
// connection must still get reference 9.
TEST(ATPhoneSend, NextCallWorksAfterAGarbledAnswer) {
  ChatPeer peer(ChatFixture("connect.chat") + Attempt("<raw \\x00\\x01\\xFF\\r\\n\n< ERROR\n") +
                Attempt("< +CMGS: 9\n< OK\n"));
  ComPtr<CATPhone> agent = NewAgent();
  agent->send_wait = 300ms;
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  for (const auto& [errcode, handle] : {std::pair{SMS_E_NOT_SENT, 0}, std::pair{S_OK, 9}}) {
    HRESULT result = E_FAIL;
    CSMSList state;
    SendBatch(agent, Batch(1), &result, state);
    EXPECT_EQ(result, S_OK);
    ASSERT_EQ(state.Count(), 1u);
    EXPECT_EQ(state.At(0)->errcode, errcode);
    EXPECT_EQ(state.At(0)->handle, handle);
  }
  EXPECT_EQ(peer.Verdict(), "");
}

// The device hears nothing of a refused number, not even the switch to PDU mode: the only
// exchange is the next message's.
TEST(ATPhoneSend, ARefusedNumberSaysNothingToTheDevice) {
  ChatPeer peer(ChatFixture("connect.chat") + ChatFixture("send_accepted.chat"));
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  CSMSList batch;
  // Only one accepted exchange follows connect.chat, so any byte written for the first number
  // would fail the next message's first Expect.
  for (const std::u16string_view phone : {std::u16string_view(u"+7916\x1B" u"AT+CMGD=1,4"), kPhone}) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = phone;
    message->sms_text = kText;
    batch.Add(std::move(message));
  }
  std::u16string xml;
  ASSERT_EQ(batch.SaveXml(&xml), S_OK);
  HRESULT result = E_FAIL;
  CSMSList state;
  SendBatch(agent, xml, &result, state);
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(state.Count(), 2u);
  EXPECT_EQ(state.At(0)->errcode, SMS_E_BAD_PHONE);
  // A refused number still counts as processed and has no handle to check.
  EXPECT_EQ(state.At(0)->process, 2);
  EXPECT_EQ(state.At(1)->errcode, S_OK);
  EXPECT_EQ(state.At(1)->handle, 45);
  EXPECT_EQ(peer.Verdict(), "");
}

/// Sends one message with the diagnostics log on, the device answering the submit with
/// "+CMGS: `reference`"; returns the log, the state into `state`.
std::string SendLogged(const std::string& reference, CSMSList& state) {
  std::string chat = ChatFixture("send_accepted.chat");
  // 9 is the length of "+CMGS: 45"; if the fixture loses that text, find returns npos and replace
  // throws std::out_of_range.
  chat.replace(chat.find("+CMGS: 45"), 9, "+CMGS: " + reference);
  TempDir dir;
  ChatPeer peer(ChatFixture("connect.chat") + chat);
  // The diagnostics log is read from the same temporary folder as this module path.
  ComPtr<CATPhone> agent = NewAgent(dir / "TelvaneModem.so");
  EXPECT_EQ(ConnectWith(agent, peer.Config(u"diag_log=\"1\"")), S_OK);
  HRESULT result = E_FAIL;
  SendBatch(agent, Batch(1), &result, state);
  EXPECT_EQ(peer.Verdict(), "");
  // The file is read before dir, peer and agent are destroyed at the return, so the folder still
  // exists.
  return ReadFileText(dir / "TelvaneModem.log");
}

TEST(ATPhoneSend, DiagnosticsLogShowsTheExchangeAndTheReference) {
  CSMSList state;
  const std::string log = SendLogged("45", state);
  // Here \x1A is a real byte: the log holds the PDU with its Ctrl-Z.
  EXPECT_NE(log.find("0031000B919761214365F70000FF02C834\x1A"), std::string::npos);
  EXPECT_NE(log.find("MR=45"), std::string::npos);
}

// A reference past 255 is logged as the device wrote it; the record's handle keeps 8 bits.
TEST(ATPhoneSend, DiagnosticsLogShowsALargeReferenceWhole) {
  CSMSList state;
  EXPECT_NE(SendLogged("300", state).find("MR=300"), std::string::npos);
  ASSERT_EQ(state.Count(), 1u);
  EXPECT_EQ(state.At(0)->handle, 300 % 256);
}

// No ConnectWith and no peer: both the batch and the delete are refused with SMS_E_NOT_CONNECTED.
TEST(ATPhoneSend, DisconnectedAgentRefusesTheBatch) {
  ComPtr<CATPhone> agent = NewAgent();
  const BStr input(Batch(1));
  BStr out;
  EXPECT_EQ(agent->MsgSend(0, input.Get(), out.Put()), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(agent->MsgSendDelete(0, 1), SMS_E_NOT_CONNECTED);
}

}  // namespace
