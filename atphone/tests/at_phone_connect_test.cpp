// Opening the connection: the configuration checks, the start-up conversation and what
// each device failure makes of Connect.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "atphone/tests/agent_harness.h"
#include "atphone/tests/chat_peer.h"
#include "core/result_codes.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::ElementsAre;

/// A loopback port nobody listens on.
int ClosedPort() {
  // Binding to port 0 lets the system pick a free loopback port; reading it back and then closing
  // the socket leaves a port nobody listens on.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Used as a probe: SMS_E_NOT_CONNECTED shows that the agent was left disconnected.
HRESULT ReceiveResult(const ComPtr<CATPhone>& agent) {
  HRESULT hr = E_FAIL;
  TextOf([&](BSTR* out) { return agent->MsgReceive(0, out); }, &hr);
  return hr;
}

// ---- Configurations that never reach a device ----

struct ConfigCase {
  const char* name;
  std::u16string config;
  HRESULT expected;
};

/// Names the case in test listings.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Each case is a configuration Connect settles without talking to any device.
class UnusableConfigurations : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(UnusableConfigurations, FailConnectAndLeaveTheAgentDisconnected) {
  ComPtr<CATPhone> agent = NewAgent();
  // A missing port gives SMS_E_NO_PORT; text that is not an SMSAGENT element, or TCP/IP lacking ip
  // or ipport, gives SMS_E_BAD_CONFIG.
  EXPECT_EQ(ConnectWith(agent, GetParam().config), GetParam().expected);
  // Holds for the LPT1 case too, so its successful Connect still leaves nothing connected.
  EXPECT_EQ(ReceiveResult(agent), SMS_E_NOT_CONNECTED);
}

INSTANTIATE_TEST_SUITE_P(
    Connect, UnusableConfigurations,
    ::testing::Values(
        ConfigCase{"NoPort", u"<SMSAGENT ip=\"127.0.0.1\"/>", SMS_E_NO_PORT},
        ConfigCase{"NotXml", u"<SMSAGENT port=\"COM1\"", SMS_E_BAD_CONFIG},
        ConfigCase{"NoRootElement", u"<AGENT port=\"COM1\"/>", SMS_E_BAD_CONFIG},
        ConfigCase{"TcpWithoutIp", u"<SMSAGENT port=\"TCP/IP\" ipport=\"23\"/>", SMS_E_BAD_CONFIG},
        ConfigCase{"TcpWithoutIpPort", u"<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\"/>", SMS_E_BAD_CONFIG},
        // Neither TCP/IP nor a COM port: nothing to open, yet Connect succeeds.
        ConfigCase{"Lpt1", u"<SMSAGENT port=\"LPT1\"/>", S_OK}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ATPhoneConnect, RefusedTcpPortGivesTheWrappedSocketError) {
  ComPtr<CATPhone> agent = NewAgent();
  // The agent must return the socket's refusal wrapped as an HRESULT and stay disconnected.
  const std::u16string config = u"<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" +
                                Utf16FromUtf8(std::to_string(ClosedPort())) + u"\"/>";
  EXPECT_EQ(ConnectWith(agent, config), MakeHResult(0x8007274D));
  EXPECT_EQ(ReceiveResult(agent), SMS_E_NOT_CONNECTED);
}

TEST(ATPhoneConnect, MissingSerialPortIsNotConnected) {
  TempDir dir;
  // An empty registry in a temporary directory, so no configured mapping applies to COM200.
  ScopedTestRegistry registry(dir.path().string());
  ComPtr<CATPhone> agent = NewAgent();
  // COM200 maps to /dev/ttyS199, which no machine has.
  EXPECT_EQ(ConnectWith(agent, u"<SMSAGENT port=\"COM200\"/>"), SMS_E_NOT_CONNECTED);
}

// ---- The start-up conversation ----

TEST(ATPhoneConnect, HealthyModemConnectsAndAReconnectOnlyIdentifies) {
  // connect.chat covers the first start-up conversation; the extra ATI exchange is all that a
  // second Connect may send.
  ChatPeer peer(ChatFixture("connect.chat") + "> ATI\n< OK\n");
  ComPtr<CATPhone> agent = NewAgent();
  EXPECT_EQ(ConnectWith(agent, peer.Config()), S_OK);
  // S_FALSE tells that the agent was already connected and only identified the device again.
  EXPECT_EQ(ConnectWith(agent, peer.Config()), S_FALSE);
  EXPECT_EQ(peer.Verdict(), "");
}

// The machine value LinkSilence replaces the one-second silence that ends an answer.
TEST(ATPhoneConnect, MachineValueLinkSilenceIsTheSilenceWait) {
  TempDir dir;
  ScopedTestRegistry registry(dir.path().string());
  // With no value set, and again after it is set to 0, there is no configured silence.
  EXPECT_EQ(ConfiguredLinkSilence(), std::nullopt);
  const std::string_view key = "Software\\ZERODOR\\TELVANE.3";
  ASSERT_EQ(registry::SetDword(Hive::LocalMachine, key, "LinkSilence", 40), ERROR_SUCCESS);
  EXPECT_EQ(ConfiguredLinkSilence(), std::chrono::milliseconds(40));
  ASSERT_EQ(registry::SetDword(Hive::LocalMachine, key, "LinkSilence", 0), ERROR_SUCCESS);
  EXPECT_EQ(ConfiguredLinkSilence(), std::nullopt);
}

TEST(ATPhoneConnect, PortNameIsMatchedWithoutRegardToCase) {
  ChatPeer peer(ChatFixture("connect.chat"));
  ComPtr<CATPhone> agent = NewAgent();
  std::u16string config = peer.Config();
  // Only the letter case of TCP/IP changes, and the peer must still be reached.
  config.replace(config.find(u"TCP/IP"), 6, u"tcp/ip");
  EXPECT_EQ(ConnectWith(agent, config), S_OK);
  EXPECT_EQ(peer.Verdict(), "");
}

// One start-up conversation: the peer's script, the attributes added to its configuration, the
// expected result of Connect and the commands the peer must have received.
struct StartCase {
  const char* name;
  std::string script;
  std::u16string attributes;  // added to the configuration
  HRESULT expected;
  std::vector<std::string> sent;  // what the agent sent, in order
};

/// Names the case in test listings.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartConversations : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartConversations, EndAsTheDeviceAnswers) {
  const StartCase& c = GetParam();
  ChatPeer peer(c.script);
  ComPtr<CATPhone> agent = NewAgent();
  EXPECT_EQ(ConnectWith(agent, peer.Config(c.attributes)), c.expected);
  EXPECT_EQ(peer.Verdict(), "");
  // The received commands show where the conversation stopped: nothing is sent after the command
  // whose answer failed.
  EXPECT_EQ(peer.Received(), c.sent);
  // Only a failed conversation must leave the agent disconnected.
  if (FAILED(c.expected)) {
    EXPECT_EQ(ReceiveResult(agent), SMS_E_NOT_CONNECTED);
  }
}

// The whole start-up sequence with the default save mode, which selects SIM memory with
// AT+CPMS="SM".
const std::vector<std::string> kFullStart{"ATE1", "ATI", "AT+CMEE=1", "AT+CMGF=0", "AT+CPMS=\"SM\""};

// Errors to AT+CMEE and AT+CPMS still give S_OK; silence, garbage or a dropped line during ATI
// give SMS_E_NO_ANSWER; no OK to AT+CMGF=0 gives SMS_E_FORMAT_SETUP; save_mode 2 selects "ME", and
// save_mode 3 sends no AT+CPMS at all.
INSTANTIATE_TEST_SUITE_P(
    Connect, StartConversations,
    ::testing::Values(
        StartCase{"EchoOffBeforeConnect", ChatFixture("connect_echo_off.chat"), u"", S_OK, kFullStart},
        StartCase{"ErrorsToCmeeAndCpmsAreTolerated", ChatFixture("connect_tolerated_errors.chat"), u"",
                  S_OK, kFullStart},
        StartCase{"NoAnswerToAti", ChatFixture("connect_no_ati.chat"), u"", SMS_E_NO_ANSWER,
                  {"ATE1", "ATI"}},
        StartCase{"NoOkToPduMode", ChatFixture("connect_no_pdu_mode.chat"), u"", SMS_E_FORMAT_SETUP,
                  {"ATE1", "ATI", "AT+CMEE=1", "AT+CMGF=0"}},
        StartCase{"DeviceMemory",
                  "> ATE1\n< OK\n> ATI\n< OK\n> AT+CMEE=1\n< OK\n> AT+CMGF=0\n< OK\n"
                  "> AT+CPMS=\"ME\"\n< OK\n",
                  u"save_mode=\"2\"", S_OK,
                  {"ATE1", "ATI", "AT+CMEE=1", "AT+CMGF=0", "AT+CPMS=\"ME\""}},
        StartCase{"UnknownSaveModeSelectsNoMemory",
                  "> ATE1\n< OK\n> ATI\n< OK\n> AT+CMEE=1\n< OK\n> AT+CMGF=0\n< OK\n",
                  u"save_mode=\"3\"", S_OK, {"ATE1", "ATI", "AT+CMEE=1", "AT+CMGF=0"}},
        StartCase{"GarbageInsteadOfIdentification",
                  "> ATE1\n< OK\n> ATI\n<raw \\x00\\x00garbage\\xFF\\r\\n\n", u"", SMS_E_NO_ANSWER,
                  {"ATE1", "ATI"}},
        StartCase{"DroppedDuringIdentification", "> ATE1\n< OK\n> ATI\n<raw \\r\\nO\nclose\n", u"",
                  SMS_E_NO_ANSWER, {"ATE1", "ATI"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ATPhoneConnect, ReconnectToADeviceThatStoppedAnsweringDisconnects) {
  // The second ATI gets ERROR, so the reconnect fails and also drops the connection the agent had.
  ChatPeer peer(ChatFixture("connect.chat") + "> ATI\n< ERROR\n");
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(ConnectWith(agent, peer.Config()), S_OK);
  EXPECT_EQ(ConnectWith(agent, peer.Config()), SMS_E_NO_ANSWER);
  EXPECT_EQ(ReceiveResult(agent), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(peer.Verdict(), "");
}

}  // namespace
