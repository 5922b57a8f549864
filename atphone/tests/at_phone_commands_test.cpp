// Free commands and the information query: how the text is split into commands and what
// comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "atphone/tests/agent_harness.h"
#include "atphone/tests/chat_peer.h"
#include "core/result_codes.h"

namespace {


// The peer plays the start-up conversation and then the information queries; only some of the
// seven answers are checked, by their place in the joined text.
TEST(ATPhoneCommands, AgentInfoSendsTheSevenQueriesAndJoinsTheirAnswers) {
  ChatPeer peer(ChatFixture("connect.chat") + ChatFixture("agent_info.chat"));
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  HRESULT result = E_FAIL;
  const std::u16string info = TextOf([&](BSTR* out) { return agent->GetAgentInfo(out); }, &result);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(peer.Verdict(), "");
  // Each answer holds the echoed command and the device's lines, in order.
  EXPECT_EQ(info.find(u"ATI\r\r\nTelvane GSM 07.05 modem\r\n\r\nOK\r\n"), 0u);
  EXPECT_NE(info.find(u"AT+CGSN\r\r\n356938035643809\r\n"), std::u16string::npos);
  // The answers are joined in the order their queries were sent.
  EXPECT_LT(info.find(u"AT+CSCA?"), info.find(u"AT+CMGL=?"));
  EXPECT_NE(info.find(u"+CMGL: (0-4)\r\n\r\nOK\r\n"), std::u16string::npos);
}

// Semicolons and runs of blanks both separate commands, and empty pieces send nothing, so exactly
// three commands go out; each answer is the echo with "\r\r\n" and the device's lines, joined as
// they came.
TEST(ATPhoneCommands, ExecCommandSplitsAtSemicolonsAndSpaces) {
  ChatPeer peer(ChatFixture("connect.chat") +
                "> ATI\n< OK\n> AT+CGSN\n< 1234\n< OK\n> AT+CSQ\n< +CSQ: 20,0\n< OK\n");
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);

  const BStr command(u"ATI;AT+CGSN  ;; AT+CSQ");
  HRESULT result = E_FAIL;
  const std::u16string answer =
      TextOf([&](BSTR* out) { return agent->ExecCommand(command.Get(), out); }, &result);
  EXPECT_EQ(result, S_OK);
  EXPECT_EQ(answer, u"ATI\r\r\nOK\r\nAT+CGSN\r\r\n1234\r\n\r\nOK\r\nAT+CSQ\r\r\n+CSQ: 20,0\r\n\r\nOK\r\n");
  EXPECT_EQ(peer.Verdict(), "");
}

// Without a connection GetAgentInfo refuses, yet GetModuleCount still reports one module and
// GetModuleInfo gives an empty INFO element even for index 3.
TEST(ATPhoneCommands, DisconnectedAgentAnswersNotConnected) {
  ComPtr<CATPhone> agent = NewAgent();
  HRESULT result = E_FAIL;
  TextOf([&](BSTR* out) { return agent->GetAgentInfo(out); }, &result);
  EXPECT_EQ(result, SMS_E_NOT_CONNECTED);
  LONG count = 0;
  EXPECT_EQ(agent->GetModuleCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(TextOf([&](BSTR* out) { return agent->GetModuleInfo(3, out); }, &result), u"<INFO/>");
}

}  // namespace
