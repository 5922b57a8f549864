// Receiving and deleting: the listing of the device memory as MESSAGES documents, broken
// listings, and AT+CMGD.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "atphone/tests/agent_harness.h"
#include "atphone/tests/chat_peer.h"
#include "core/result_codes.h"
#include "core/sms_list.h"

namespace {

// A deliver PDU whose text is Hi, used as the body of the listed messages below.
constexpr std::string_view kDeliverHi = "07919761000000F0040B919761214365F700008010512103502102C834";
// A status report on reference 45 to +79161234567, status 00.
constexpr std::string_view kReport45 =
    "07919761000000F0062D0B919761214365F78010512103502180105121045021" "00";

// Before each listing the agent sets PDU mode again and then sends the listing command; each test
// appends the device's answer to this.
const std::string kListCommands = "> AT+CMGF=0\n< OK\n> AT+CMGL=4\n";

/// A connected agent talking to `peer`.
ComPtr<CATPhone> Connected(ChatPeer& peer) {
  // EXPECT rather than ASSERT, so a failed Connect still hands back the agent and the test goes
  // on.
  ComPtr<CATPhone> agent = NewAgent();
  EXPECT_EQ(ConnectWith(agent, peer.Config()), S_OK);
  return agent;
}

/// MsgReceive on `module`: the result in `*result`, the document in `list`.
std::u16string Receive(const ComPtr<CATPhone>& agent, LONG module, HRESULT* result, CSMSList& list) {
  // The answer is loaded as a MESSAGES document so its records can be checked field by field; a
  // document that does not load fails the check.
  std::u16string xml = TextOf([&](BSTR* out) { return agent->MsgReceive(module, out); }, result);
  EXPECT_EQ(list.LoadXml(xml), S_OK);
  return xml;
}

struct EmptyCase {
  const char* name;
  std::string answer;  // the device's answer to AT+CMGL=4
};

/// Names the case in test listings.
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class EmptyMemory : public ::testing::TestWithParam<EmptyCase> {};

// Each of these answers gives an empty MESSAGES document and S_FALSE, the result for no messages.
TEST_P(EmptyMemory, GivesAnEmptyDocumentAndOne) {
  ChatPeer peer(ChatFixture("connect.chat") + kListCommands + GetParam().answer);
  ComPtr<CATPhone> agent = Connected(peer);
  HRESULT result = E_FAIL;
  CSMSList list;
  EXPECT_EQ(Receive(agent, 0, &result, list), u"<MESSAGES username=\"\" usercode=\"\" lang_id=\"2048\"/>");
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(peer.Verdict(), "");
}

// The last case has a listing line whose PDU is cut off by a close, and it still gives no records.
INSTANTIATE_TEST_SUITE_P(
    Receive, EmptyMemory,
    ::testing::Values(EmptyCase{"OkOnly", "< OK\n"},
                      EmptyCase{"Error", "< ERROR\n"},
                      EmptyCase{"Silence", ""},
                      EmptyCase{"NulBytesAndGarbage", "<raw \\x00\\x00+CM\\x00GL\\xFF\\r\\n\n< OK\n"},
                      EmptyCase{"DroppedMidListing", "< +CMGL: 4,1,,21\n<raw 0791\nclose\n"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ATPhoneReceive, ListingExampleGivesOneRecord) {
  ChatPeer peer(ChatFixture("connect.chat") + ChatFixture("receive_example.chat"));
  ComPtr<CATPhone> agent = Connected(peer);
  HRESULT result = E_FAIL;
  CSMSList list;
  Receive(agent, 0, &result, list);
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(list.Count(), 1u);
  const CSMSMessage& m = *list.At(0);
  EXPECT_EQ(m.module_index, 1);
  EXPECT_EQ(m.module, 0);
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.phone, u"+79161234567");
  EXPECT_EQ(m.sc_phone, u"+79160000000");
  EXPECT_EQ(m.sms_text, u"Hi");
  EXPECT_EQ(m.errcode, 0);
  EXPECT_EQ(peer.Verdict(), "");
}

TEST(ATPhoneReceive, TwoMessagesAndAStatusReportCarryTheirIndicesAndModule) {
  const std::string hi(kDeliverHi);
  // Three listing lines with storage indices 3, 7 and 2, the last carrying a status report; each
  // record must keep its own index.
  ChatPeer peer(ChatFixture("connect.chat") + kListCommands + "< +CMGL: 3,1,,21\n< " + hi +
                "\n< +CMGL: 7,1,,21\n< " + hi + "\n< +CMGL: 2,1,,25\n< " + std::string(kReport45) +
                "\n< OK\n");
  ComPtr<CATPhone> agent = Connected(peer);
  HRESULT result = E_FAIL;
  CSMSList list;
  // Module 2 is asked for, and every record must report it.
  Receive(agent, 2, &result, list);
  EXPECT_EQ(result, S_OK);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.At(0)->module_index, 3);
  EXPECT_EQ(list.At(1)->module_index, 7);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(list.At(i)->module, 2);
  EXPECT_EQ(list.At(0)->type, 1);
  EXPECT_EQ(list.At(1)->type, 1);
  const CSMSMessage& report = *list.At(2);
  EXPECT_EQ(report.module_index, 2);
  // The status report decodes as type 5 and keeps reference 45 as its handle.
  EXPECT_EQ(report.type, 5);
  EXPECT_EQ(report.handle, 45);
  EXPECT_EQ(report.errcode, 0);
  EXPECT_EQ(peer.Verdict(), "");
}

/// `bytes` written for a chat script's "<raw" line.
std::string Escaped(std::string_view bytes) {
  // CR and LF become escapes, since a raw line of the script is itself ended by a newline.
  std::string out;
  for (const char c : bytes) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

TEST(ATPhoneReceive, ListingCutByTheAnswerBufferKeepsTheMessagesWhosePduArrived) {
  // 300 messages, a filler line, and a listing line whose PDU crosses the end of the
  // link's answer buffer (the echo of the command comes first) after 10 digits.
  const std::string echo = "AT+CMGL=4\r";
  const std::string header = "\r\n+CMGL: 999,1,,21\r\n";
  std::string device;
  for (int i = 1; i <= 300; ++i)
    device += "\r\n+CMGL: " + std::to_string(i) + ",1,,21\r\n" + std::string(kDeliverHi) + "\r\n";
  // used counts what arrives besides the filler: the echo, the 300 listings, the CR LF pairs
  // around the filler, the last header and 10 PDU digits. The filler takes kAnswerSize - 1 - used
  // bytes, so the answer holds exactly kAnswerSize - 1 bytes plus its ending zero, and it ends 10
  // digits into the PDU of message 999.
  const std::size_t used = echo.size() + device.size() + 4 + header.size() + 10;
  device += "\r\n" + std::string(CSMSLink::kAnswerSize - 1 - used, 'x') + "\r\n" + header +
            std::string(kDeliverHi) + "\r\nOK\r\n";
  ChatPeer peer(ChatFixture("connect.chat") + kListCommands + "<raw " + Escaped(device) +
                "\n> AT+CMGD=5\n< OK\n");
  ComPtr<CATPhone> agent = Connected(peer);

  HRESULT result = E_FAIL;
  CSMSList list;
  Receive(agent, 0, &result, list);
  EXPECT_EQ(result, S_OK);
  // 300 whole messages plus message 999, whose index is still read although its cut PDU does not
  // decode, giving errcode E_FAIL.
  ASSERT_EQ(list.Count(), 301u);
  EXPECT_EQ(list.At(299)->module_index, 300);
  EXPECT_EQ(list.At(299)->sms_text, u"Hi");
  EXPECT_EQ(list.At(300)->module_index, 999);
  EXPECT_EQ(list.At(300)->errcode, E_FAIL);
  // The rest of the listing is read in front of the next answer.
  EXPECT_EQ(agent->MsgReceiveDelete(0, 5), S_OK);
  EXPECT_EQ(peer.Verdict(), "");
}

TEST(ATPhoneReceive, EndlessDataFillsOneAnswerAndTheNextCallStillWorks) {
  // Instead of a listing the peer floods the line; the receive still ends with no records and
  // S_FALSE.
  ChatPeer peer(ChatFixture("connect.chat") + kListCommands + "flood 40000\n> AT+CMGD=5\n< OK\n");
  ComPtr<CATPhone> agent = Connected(peer);
  HRESULT result = E_FAIL;
  CSMSList list;
  Receive(agent, 0, &result, list);
  EXPECT_EQ(result, S_FALSE);
  EXPECT_EQ(list.Count(), 0u);
  // The delete that follows must still get its own answer after the flood.
  EXPECT_EQ(agent->MsgReceiveDelete(0, 5), S_OK);
  EXPECT_EQ(peer.Verdict(), "");
}

struct DeleteCase {
  const char* name;
  LONG index;
  std::string exchange;
  HRESULT expected;
};

/// Names the case in test listings.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class Deleting : public ::testing::TestWithParam<DeleteCase> {};

// The device's answer to AT+CMGD decides the result, and index 0 sends no command at all.
TEST_P(Deleting, AnswersByTheDevice) {
  const DeleteCase& c = GetParam();
  ChatPeer peer(ChatFixture("connect.chat") + c.exchange);
  ComPtr<CATPhone> agent = Connected(peer);
  EXPECT_EQ(agent->MsgReceiveDelete(0, c.index), c.expected);
  EXPECT_EQ(peer.Verdict(), "");
}

// A device error and silence alike give SMS_E_NOT_DELETED.
INSTANTIATE_TEST_SUITE_P(
    Delete, Deleting,
    ::testing::Values(DeleteCase{"IndexZeroSendsNothing", 0, "", S_FALSE},
                      DeleteCase{"Index5", 5, "> AT+CMGD=5\n< OK\n", S_OK},
                      DeleteCase{"Refused", 5, "> AT+CMGD=5\n< +CMS ERROR: 321\n", SMS_E_NOT_DELETED},
                      DeleteCase{"NoAnswer", 9, "> AT+CMGD=9\n", SMS_E_NOT_DELETED}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// Without a connection both receiving and deleting refuse at once.
TEST(ATPhoneReceive, DisconnectedAgentRefuses) {
  ComPtr<CATPhone> agent = NewAgent();
  HRESULT result = E_FAIL;
  TextOf([&](BSTR* out) { return agent->MsgReceive(0, out); }, &result);
  EXPECT_EQ(result, SMS_E_NOT_CONNECTED);
  EXPECT_EQ(agent->MsgReceiveDelete(0, 5), SMS_E_NOT_CONNECTED);
}

}  // namespace
