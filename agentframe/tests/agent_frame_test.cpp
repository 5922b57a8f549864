/*
 * Drives the agent frame end to end against a scripted test agent and a loopback TCP device. The
 * tests cover which interface methods reach which hooks under each routing shape, how Connect
 * reads its configuration and runs the hooks in order, and how sends are retried and reported.
 * They also cover receives, deletes, raw commands, the diagnostics log, and the COM surfaces:
 * interfaces, class information and connection points. Each test gets a fresh fixture of temporary
 * directory, test registry rooted there, loopback device and agent. Hooks append their names to
 * calls, so most tests clear that list at a chosen moment and then assert on it.
 */
#include "agentframe/sms_agent_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "agentframe/command_split.h"
#include "agentframe/tests/agent_frame_peers.h"
#include "core/sms_list.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using frame_test::CTestAgent;
using frame_test::LoopbackDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Registry key under which the tests map a COMn port name to a device path before connecting to
// that port.
constexpr std::string_view kPortsKey = "Software\\ZERODOR\\TELVANE.3\\Ports";

// Members are built in declaration order and destroyed in reverse, so the registry can use dir_'s
// path, and agent_ is released before device_ stops, closing its connection while the device
// thread still runs.
class AgentFrame : public ::testing::Test {
 protected:
  // Fixes the ANSI code page at 1251 so command text converts the same way on every machine; the
  // destructor sets it back to 0 so later tests do not inherit the override.
  AgentFrame() { SetACPForTesting(1251); }
  ~AgentFrame() override { SetACPForTesting(0); }

  /// A configuration for the loopback device with `extra` attributes.
  std::u16string TcpConfig(std::string_view extra = "", std::string_view port = "TCP/IP") {
    std::ostringstream text;
    text << "<SMSAGENT port=\"" << port << "\" ip=\"127.0.0.1\" ipport=\"" << device_.Port()
         << "\" " << extra << "/>";
    return Utf16FromUtf8(text.str());
  }
  // The BStr temporary lives until the end of the full expression, so the BSTR it hands out stays
  // valid for the whole Connect call.
  HRESULT Connect(std::u16string_view config) { return agent_->Connect(BStr(config).Get(), 0); }
  HRESULT ConnectDevice() { return Connect(TcpConfig()); }

  /// Runs a text-returning call, checks its result and gives the text (null as "<null>").
  template <class Call>
  std::u16string TextOf(HRESULT expected, Call call) {
    // Shows a null BSTR as "<null>" so a test can tell "no text" apart from an empty string.
    BStr text;
    EXPECT_EQ(call(text.Put()), expected);
    return text.IsNull() ? u"<null>" : std::u16string(text.View());
  }

  ComPtr<CTestAgent> NewAgent(AgentRouting routing = frame_test::kPhoneShape) {
    // Each agent writes beside a module file in the temporary directory, which is where the
    // diagnostics log tests look for TestAgent.log.
    auto* agent = new CTestAgent(dir_ / "TestAgent.so", routing);
    agent->AddRef();
    // Attach adopts the reference AddRef just took instead of adding a second one, so dropping the
    // ComPtr releases the agent.
    return ComPtr<CTestAgent>::Attach(agent);
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  LoopbackDevice device_;
  ComPtr<CTestAgent> agent_ = NewAgent();
};

// ---- Routing ----

// One agent method, called through ISMSAgent; `config` reaches the device.
using AgentCall = HRESULT (*)(ISMSAgent& agent, BSTR config);

// Each helper calls one ISMSAgent method with fixed arguments, so a parameter row can name the
// method as a plain function pointer.
HRESULT CallConnect(ISMSAgent& agent, BSTR config) { return agent.Connect(config, 0); }
HRESULT CallDisconnect(ISMSAgent& agent, BSTR) { return agent.Disconnect(0); }
HRESULT CallMsgSend(ISMSAgent& agent, BSTR) {
  BStr state;
  // A one-message list with a phone number is enough for MsgSend to reach the SendMessage hook
  // when the shape routes it.
  return agent.MsgSend(0, BStr(u"<MESSAGES><MESSAGE phone=\"1\"/></MESSAGES>").Get(), state.Put());
}
HRESULT CallMsgSendDelete(ISMSAgent& agent, BSTR) { return agent.MsgSendDelete(0, 1); }
HRESULT CallMsgReceive(ISMSAgent& agent, BSTR) {
  BStr received;
  return agent.MsgReceive(0, received.Put());
}
HRESULT CallMsgReceiveDelete(ISMSAgent& agent, BSTR) { return agent.MsgReceiveDelete(0, 1); }

// One row of the routing table: shape, method, whether Connect2 ran first, the expected result,
// and the hook that must appear in calls.
struct RouteCase {
  std::string name;
  AgentRouting routing;
  AgentCall call;
  bool connected;       // through ISMSProvider, before the call
  HRESULT result;
  std::string reached;  // the device hook the call gets to; empty for none
};

class Routing : public AgentFrame, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routing, RoutedMethodsReachTheProviderAndTheRestGetTheFramesAnswer) {
  // Replaces the fixture's phone-shaped agent with one of the row's shape; the old agent is
  // released here.
  agent_ = NewAgent(GetParam().routing);
  const BStr config(TcpConfig());
  // Connect2 is the provider's connect, which works in every shape, so rows can start connected
  // even when the agent interface does not route Connect.
  if (GetParam().connected) {
    ASSERT_EQ(agent_->Connect2(config.Get()), S_OK);
  }
  // Clears the hooks Connect2 ran, so only what the call under test reaches is checked.
  agent_->calls.clear();
  // The cast selects the agent's ISMSAgent interface, so the call goes through that interface's
  // routing rather than the provider's.
  EXPECT_EQ(GetParam().call(*static_cast<ISMSAgent*>(agent_.Get()), config.Get()),
            GetParam().result);
  if (GetParam().reached.empty())
    EXPECT_THAT(agent_->calls, IsEmpty());
  else
    EXPECT_THAT(agent_->calls, ::testing::Contains(GetParam().reached));
}

constexpr AgentRouting kPhone = frame_test::kPhoneShape;
constexpr AgentRouting kGateway = frame_test::kGatewayShape;
constexpr AgentRouting kCheckOnly = frame_test::kCheckOnlyShape;

// In the phone shape the agent methods reach their hooks, and a second Connect only runs
// CheckDevice and answers S_FALSE. MsgSendDelete is not routed in any shape: it answers
// SMS_E_NOT_CONNECTED in the phone and gateway shapes, and SMS_E_SEND_DEFAULT in the check-only
// shape. Unrouted message calls answer SMS_E_NOT_CONNECTED in the gateway shape. In the check-only
// shape Connect and Disconnect give E_NOTIMPL, and connected message calls give the frame's
// default errors.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Routing,
    ::testing::Values(
        RouteCase{"PhoneConnect", kPhone, CallConnect, false, S_OK, "Login"},
        RouteCase{"PhoneConnectAgain", kPhone, CallConnect, true, S_FALSE, "CheckDevice"},
        RouteCase{"PhoneDisconnect", kPhone, CallDisconnect, true, S_OK, "BeforeClose"},
        RouteCase{"PhoneMsgSend", kPhone, CallMsgSend, true, S_OK, "SendMessage"},
        RouteCase{"PhoneMsgSendDisconnected", kPhone, CallMsgSend, false, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"PhoneMsgSendDelete", kPhone, CallMsgSendDelete, true, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"PhoneMsgReceive", kPhone, CallMsgReceive, true, S_OK, "ReceiveMessages"},
        RouteCase{"PhoneMsgReceiveDelete", kPhone, CallMsgReceiveDelete, true, S_OK, "DeleteMessage"},

        RouteCase{"GatewayConnect", kGateway, CallConnect, false, S_OK, "Login"},
        RouteCase{"GatewayDisconnect", kGateway, CallDisconnect, true, S_OK, "BeforeClose"},
        RouteCase{"GatewayMsgSend", kGateway, CallMsgSend, true, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"GatewayMsgSendDisconnected", kGateway, CallMsgSend, false, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"GatewayMsgSendDelete", kGateway, CallMsgSendDelete, true, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"GatewayMsgReceive", kGateway, CallMsgReceive, true, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"GatewayMsgReceiveDelete", kGateway, CallMsgReceiveDelete, true, SMS_E_NOT_CONNECTED, ""},

        RouteCase{"CheckOnlyConnect", kCheckOnly, CallConnect, false, E_NOTIMPL, ""},
        RouteCase{"CheckOnlyDisconnect", kCheckOnly, CallDisconnect, true, E_NOTIMPL, ""},
        RouteCase{"CheckOnlyMsgSend", kCheckOnly, CallMsgSend, true, SMS_E_SEND_DEFAULT, ""},
        RouteCase{"CheckOnlyMsgSendDisconnected", kCheckOnly, CallMsgSend, false, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"CheckOnlyMsgSendDelete", kCheckOnly, CallMsgSendDelete, true, SMS_E_SEND_DEFAULT, ""},
        RouteCase{"CheckOnlyMsgReceive", kCheckOnly, CallMsgReceive, true, SMS_E_RECEIVE_DEFAULT, ""},
        RouteCase{"CheckOnlyMsgReceiveDisconnected", kCheckOnly, CallMsgReceive, false, SMS_E_NOT_CONNECTED, ""},
        RouteCase{"CheckOnlyMsgReceiveDelete", kCheckOnly, CallMsgReceiveDelete, true, SMS_E_RECEIVE_DEFAULT, ""}),
    [](const auto& param_info) { return param_info.param.name; });

// Receive2, Delete2 and Disconnect2 come through the provider, so they reach the hooks in every
// shape, including the check-only one.
TEST_F(AgentFrame, TheProviderServesEveryShape) {
  for (const AgentRouting routing : {kPhone, kGateway, kCheckOnly}) {
    agent_ = NewAgent(routing);
    ASSERT_EQ(agent_->Connect2(BStr(TcpConfig()).Get()), S_OK);
    BStr received;
    EXPECT_EQ(agent_->Receive2(0, received.Put()), S_OK);
    EXPECT_EQ(agent_->Delete2(0, 1), S_OK);
    EXPECT_EQ(agent_->Disconnect2(), S_OK);
    // IsSupersetOf allows the connect hooks that Connect2 also logged into calls.
    EXPECT_THAT(agent_->calls, ::testing::IsSupersetOf({"ReceiveMessages", "DeleteMessage", "BeforeClose"}));
  }
}

// ---- Connection ----

struct PortCase {
  std::string name;
  std::string config;  // {device} stands for the loopback device's attributes
  HRESULT result;
  bool connected;
};

class ConnectRouting : public AgentFrame, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ConnectRouting, RoutesByPortAndReportsTheConfiguration) {
  std::string config = GetParam().config;
  // 8 is the length of "{device}", so only the placeholder is swapped for the device's ip and
  // ipport attributes.
  if (const auto at = config.find("{device}"); at != std::string::npos)
    config.replace(at, 8, "ip=\"127.0.0.1\" ipport=\"" + std::to_string(device_.Port()) + "\"");
  EXPECT_EQ(Connect(Utf16FromUtf8(config)), GetParam().result);
  EXPECT_EQ(agent_->CurrentLink() != nullptr, GetParam().connected);
  BStr received;
  // A receive is the probe for a live link: it answers S_OK only when Connect left a link behind.
  EXPECT_EQ(agent_->MsgReceive(0, received.Put()),
            GetParam().connected ? S_OK : SMS_E_NOT_CONNECTED);
}

// LPT and empty port values succeed without opening a link, and a missing port attribute is
// SMS_E_NO_PORT. A TCP port without ip or without ipport, text that is not XML, and a lower-case
// root element are all SMS_E_BAD_CONFIG, while the port value itself matches in any case. COM9 has
// no registry entry and ends as SMS_E_NOT_CONNECTED.
INSTANTIATE_TEST_SUITE_P(
    Ports, ConnectRouting,
    ::testing::Values(
        PortCase{"Tcp", R"(<SMSAGENT port="TCP/IP" {device}/>)", S_OK, true},
        PortCase{"TcpLowerCase", R"(<SMSAGENT port="tcp/ip" {device}/>)", S_OK, true},
        PortCase{"Lpt", R"(<SMSAGENT port="LPT1"/>)", S_OK, false},
        PortCase{"EmptyPort", R"(<SMSAGENT port=""/>)", S_OK, false},
        PortCase{"NoPort", R"(<SMSAGENT ip="127.0.0.1"/>)", SMS_E_NO_PORT, false},
        PortCase{"TcpWithoutIp", R"(<SMSAGENT port="TCP/IP" ipport="20"/>)", SMS_E_BAD_CONFIG, false},
        PortCase{"TcpWithoutIpPort", R"(<SMSAGENT port="TCP/IP" ip="127.0.0.1"/>)", SMS_E_BAD_CONFIG, false},
        PortCase{"NotXml", "<SMSAGENT port=", SMS_E_BAD_CONFIG, false},
        PortCase{"WrongRoot", R"(<smsagent port="TCP/IP" {device}/>)", SMS_E_BAD_CONFIG, false},
        PortCase{"MissingSerialPort", R"(<SMSAGENT port="COM9"/>)", SMS_E_NOT_CONNECTED, false}),
    [](const auto& param_info) { return param_info.param.name; });

struct StepCase {
  std::string name;
  // Pointer to the scripted answer the row turns false, so one test body can make any single
  // connect step refuse.
  bool CTestAgent::*refusing;
  HRESULT result;
  std::vector<std::string> calls;
};

class ConnectSteps : public AgentFrame, public ::testing::WithParamInterface<StepCase> {};

TEST_P(ConnectSteps, ARefusedStepDisconnects) {
  // Refuses one step; the steps before it still answer true.
  agent_.Get()->*GetParam().refusing = false;
  EXPECT_EQ(Connect(TcpConfig(R"(save_mode="3" diag_log="1")")), GetParam().result);
  EXPECT_EQ(agent_->calls, GetParam().calls);
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
  // The configuration asked for save mode 3 and diag log 1, yet after a refused step the agent
  // holds 1 and 0 again.
  EXPECT_EQ(agent_->CurrentSaveMode(), 1);
  EXPECT_EQ(agent_->CurrentDiagLog(), 0);
  // The refused connect must also drop the TCP connection, which the device sees as one closed
  // connection.
  EXPECT_TRUE(device_.WaitForClosed(1));
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, ConnectSteps,
    ::testing::Values(
        StepCase{"Login", &CTestAgent::login, SMS_E_DEVICE_LOGIN, {"Login", "BeforeClose"}},
        StepCase{"Init", &CTestAgent::init, SMS_E_DEVICE_INIT, {"Login", "InitDevice", "BeforeClose"}},
        StepCase{"Check", &CTestAgent::check, SMS_E_NO_ANSWER,
                 {"Login", "InitDevice", "CheckDevice", "BeforeClose"}},
        StepCase{"Format", &CTestAgent::format, SMS_E_FORMAT_SETUP,
                 {"Login", "InitDevice", "CheckDevice", "SetupFormat", "BeforeClose"}}),
    [](const auto& param_info) { return param_info.param.name; });

// The user and password attributes reach Login, and SelectStorage sees the save mode from the
// configuration while it runs.
TEST_F(AgentFrame, ConnectRunsEveryStepAndReadsTheConnectionSettings) {
  EXPECT_EQ(Connect(TcpConfig(R"(user="admin" password="secret" save_mode="2" diag_log="0")")),
            S_OK);
  EXPECT_THAT(agent_->calls,
              ElementsAre("Login", "InitDevice", "CheckDevice", "SetupFormat", "SelectStorage"));
  EXPECT_EQ(agent_->user, u"admin");
  EXPECT_EQ(agent_->password, u"secret");
  EXPECT_EQ(agent_->storage_save_mode, 2);

  // After Disconnect, whatever module number is passed, the save mode is back to 1 and the device
  // sees the socket close.
  EXPECT_EQ(agent_->Disconnect(7), S_OK);
  EXPECT_EQ(agent_->CurrentSaveMode(), 1);
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
  EXPECT_TRUE(device_.WaitForClosed(1));
}

TEST_F(AgentFrame, ASecondConnectOnlyChecksTheDevice) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  agent_->calls.clear();
  // S_FALSE marks "already connected": only CheckDevice runs and the link is kept.
  EXPECT_EQ(ConnectDevice(), S_FALSE);
  EXPECT_THAT(agent_->calls, ElementsAre("CheckDevice"));

  agent_->check = false;  // the device stopped answering
  agent_->calls.clear();
  // A failed check on an existing link tears it down, with BeforeClose run, and reports
  // SMS_E_NO_ANSWER.
  EXPECT_EQ(ConnectDevice(), SMS_E_NO_ANSWER);
  EXPECT_THAT(agent_->calls, ElementsAre("CheckDevice", "BeforeClose"));
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
}

TEST_F(AgentFrame, ConnectStoresItsTextAndNullUsesTheStoredConfiguration) {
  const std::u16string config = TcpConfig(R"(extra="kept")");
  ASSERT_EQ(agent_->Connect2(BStr(config).Get()), S_OK);
  // The configuration text comes back unchanged from both GetConfigStr and GetConnXML2, unknown
  // attributes such as extra included.
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetConfigStr(out); }), config);
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetConnXML2(out); }), config);
  ASSERT_EQ(agent_->Disconnect2(), S_OK);

  agent_->calls.clear();
  // A null configuration reuses the stored text, so the full connect sequence runs again down to
  // SelectStorage.
  EXPECT_EQ(agent_->Connect2(nullptr), S_OK);
  EXPECT_THAT(agent_->calls, ::testing::Contains("SelectStorage"));
}

TEST_F(AgentFrame, DisconnectedConnectionTextIsTheConfiguration) {
  // Storing a configuration does not connect; GetConnXML2 still returns the stored text while
  // disconnected.
  ASSERT_EQ(agent_->SetConfigStr(BStr(u"<SMSAGENT port=\"COM2\"/>").Get()), S_OK);
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetConnXML2(out); }),
            u"<SMSAGENT port=\"COM2\"/>");
}

TEST_F(AgentFrame, DisconnectWhileDisconnectedSaysNothingToTheDevice) {
  // Disconnect2 on an agent that never connected succeeds without running BeforeClose.
  EXPECT_EQ(agent_->Disconnect2(), S_OK);
  EXPECT_THAT(agent_->calls, IsEmpty());
}

TEST_F(AgentFrame, AFailingOpenLeavesNoLink) {
  int closed_port = 0;
  {
    // The device's listening socket closes when it goes out of scope, so its port refuses the
    // connect below.
    const LoopbackDevice closed;  // its port refuses connections once it is gone
    closed_port = closed.Port();
  }
  const std::string config =
      "<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" + std::to_string(closed_port) + "\"/>";
  // 10061 is 0x274D, so this is the refused result 0x8007274D that the TCP link's Open returns.
  EXPECT_EQ(Connect(Utf16FromUtf8(config)), HRESULT_FROM_WIN32(10061));
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
  // BeforeClose runs even though Open failed, and Login never runs.
  EXPECT_THAT(agent_->calls, ElementsAre("BeforeClose"));
}

TEST_F(AgentFrame, SerialPortsGetTheAgentsSettingsBeforeOpening) {
  // Maps COM4 to a path that does not exist, so opening the serial device fails.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kPortsKey, "COM4", (dir_ / "no-such-tty").string()),
            ERROR_SUCCESS);
  EXPECT_EQ(Connect(u"<SMSAGENT port=\"com4\"/>"), SMS_E_NOT_CONNECTED);
  // AdjustSerialSettings runs before the open is tried, and the port name "com4" matches the COM4
  // entry regardless of case.
  EXPECT_THAT(agent_->calls, ElementsAre("AdjustSerialSettings", "BeforeClose"));
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
}

TEST_F(AgentFrame, SerialPortOnAPseudoTerminalConnects) {
  // A pseudo-terminal stands in for a serial port; grantpt and unlockpt must succeed before the
  // secondary side named by ptsname can be opened.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master.Valid());
  ASSERT_EQ(::grantpt(master.Get()), 0);
  ASSERT_EQ(::unlockpt(master.Get()), 0);
  // master stays open for the whole test so the secondary side the agent opens remains usable.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kPortsKey, "COM5", ::ptsname(master.Get())),
            ERROR_SUCCESS);
  // The scripted hooks answer true without talking to the device, so the connect succeeds with
  // nothing on the other side.
  EXPECT_EQ(Connect(u"<SMSAGENT port=\"Com5\"/>"), S_OK);
  EXPECT_THAT(agent_->calls, ElementsAre("AdjustSerialSettings", "Login", "InitDevice",
                                         "CheckDevice", "SetupFormat", "SelectStorage"));
  ASSERT_NE(agent_->CurrentLink(), nullptr);
}

TEST_F(AgentFrame, AnExceptionInAHookIsReportedAndDisconnects) {
  // The exception escapes InitDevice; the frame must turn it into a result instead of letting it
  // cross the interface.
  agent_->on_init = [] { throw std::runtime_error("device went mad"); };
  EXPECT_EQ(ConnectDevice(), SMS_E_UNEXPECTED);
  EXPECT_EQ(agent_->CurrentLink(), nullptr);
  // Clears the throwing hook so the second connect proves the agent still works after the failure.
  agent_->on_init = nullptr;
  EXPECT_EQ(ConnectDevice(), S_OK);  // still usable
}

TEST_F(AgentFrame, ReleasingAConnectedAgentClosesTheConnection) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // Dropping the last reference must close the TCP link, which the device sees as a closed
  // connection.
  agent_.Reset();
  EXPECT_TRUE(device_.WaitForClosed(1));
}

// ---- Sending ----

std::u16string ThreeMessages() {
  // A list of three messages with a username attribute, used to check both the per-message results
  // and that the list's own attributes survive.
  return u"<MESSAGES username=\"u\"><MESSAGE phone=\"1\"/><MESSAGE phone=\"2\"/>"
         u"<MESSAGE phone=\"3\"/></MESSAGES>";
}

TEST_F(AgentFrame, MsgSendRetriesTheBusyErrorThreeTimesAndReportsEachOutcome) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  std::vector<std::u16string> attempts;
  // Message "2" always gets the busy code DeviceErrorCode(500); the others succeed. The hook
  // returns S_OK either way, so only errcode signals the busy state.
  agent_->send = [&](CSMSMessage& m) {
    attempts.push_back(m.phone);
    m.errcode = m.phone == u"2" ? DeviceErrorCode(500) : S_OK;
    m.process = 7;
    return S_OK;
  };
  BStr input(ThreeMessages());
  const std::u16string state =
      TextOf(S_OK, [&](BSTR* out) { return agent_->MsgSend(0, input.Get(), out); });
  // MsgSend leaves its input BSTR untouched and writes the results into a new string.
  EXPECT_EQ(input.View(), ThreeMessages());
  // Message 2 is tried three times in all and then given up, after which the list moves on to
  // message 3.
  EXPECT_THAT(attempts, ElementsAre(u"1", u"2", u"2", u"2", u"3"));
  CSMSList list(state);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.username, u"u");
  EXPECT_EQ(list.At(0)->errcode, S_OK);
  // The busy code is 0xC70101F4, whose low 16 bits 0x01F4 are 500; the failed message keeps it as
  // its errcode.
  EXPECT_EQ(list.At(1)->errcode, MakeHResult(0xC70101F4));
  EXPECT_EQ(list.At(2)->process, 7);
  // The XML writes errcode as a signed 32-bit decimal: 0xC70101F4 is 3338732020, and 3338732020 -
  // 4294967296 = -956235276.
  EXPECT_THAT(Utf8FromUtf16(state), HasSubstr("errcode=\"-956235276\""));
}

TEST_F(AgentFrame, ABusyDeviceThatRecoversIsNotAskedAgain) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  int attempts = 0;
  agent_->send = [&](CSMSMessage& m) {
    // The first try is busy and the second succeeds, so exactly two calls reach the hook.
    m.errcode = ++attempts == 1 ? DeviceErrorCode(500) : S_OK;
    return m.errcode;
  };
  // Send2 reads and replaces an in/out BSTR, so the test allocates it and must free whatever is
  // left in it.
  BSTR io = BstrFromView(u"<MESSAGES><MESSAGE phone=\"1\"/></MESSAGES>");
  EXPECT_EQ(agent_->Send2(0, &io), S_OK);
  SysFreeString(io);
  EXPECT_EQ(attempts, 2);
}

TEST_F(AgentFrame, Send2ReplacesItsTextAndAFailedHookFailsOnlyTheResult) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  agent_->send = [](CSMSMessage& m) {
    // Only message 1 fails, and the hook also returns its errcode, which becomes Send2's result.
    m.errcode = m.phone == u"1" ? SMS_E_NOT_SENT : S_OK;
    m.handle = 42;
    return m.errcode;
  };
  BSTR io = BstrFromView(ThreeMessages());
  EXPECT_EQ(agent_->Send2(0, &io), SMS_E_NOT_SENT);
  // Send2 swapped io for the results list; every message, including those after the failure,
  // carries the hook's handle.
  CSMSList list{BstrView(io)};
  SysFreeString(io);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.At(0)->errcode, SMS_E_NOT_SENT);
  EXPECT_EQ(list.At(2)->handle, 42);
}

TEST_F(AgentFrame, SendFailures) {
  BStr state;
  // Not connected is checked before the null pointer: the same call answers E_POINTER only after
  // connecting.
  EXPECT_EQ(agent_->Send2(0, nullptr), SMS_E_NOT_CONNECTED);
  ASSERT_EQ(ConnectDevice(), S_OK);
  EXPECT_EQ(agent_->Send2(0, nullptr), E_POINTER);
  EXPECT_EQ(agent_->MsgSend(0, BStr(ThreeMessages()).Get(), nullptr), E_POINTER);
  // An unclosed MESSAGES element is SMS_E_XML.
  EXPECT_EQ(agent_->MsgSend(0, BStr(u"<MESSAGES>").Get(), state.Put()), SMS_E_XML);
  // An exception from the send hook becomes SMS_E_UNEXPECTED rather than leaving MsgSend.
  agent_->send = [](CSMSMessage&) -> HRESULT { throw std::runtime_error("boom"); };
  EXPECT_EQ(agent_->MsgSend(0, BStr(ThreeMessages()).Get(), state.Put()), SMS_E_UNEXPECTED);
}

struct UnsentCase {
  std::string name;
  AgentRouting routing;
  bool connected;
  std::u16string list;
  HRESULT result;
};

class UnsentList : public AgentFrame, public ::testing::WithParamInterface<UnsentCase> {};

TEST_P(UnsentList, ComesBackFromMsgSendAsItStands) {
  agent_ = NewAgent(GetParam().routing);
  if (GetParam().connected) {
    ASSERT_EQ(agent_->Connect2(BStr(TcpConfig()).Get()), S_OK);
  }
  const BStr input(GetParam().list);
  // Whatever stops the send, the state handed back is the input list exactly as given, and the
  // input itself is left unchanged.
  EXPECT_EQ(TextOf(GetParam().result,
                   [&](BSTR* out) { return agent_->MsgSend(0, input.Get(), out); }),
            GetParam().list);
  EXPECT_EQ(input.View(), GetParam().list);
}

// The failures are not connected, an unreadable list, a gateway agent whose MsgSend is not routed,
// and the check-only default send error.
INSTANTIATE_TEST_SUITE_P(
    Failures, UnsentList,
    ::testing::Values(
        UnsentCase{"Disconnected", frame_test::kPhoneShape, false, ThreeMessages(),
                   SMS_E_NOT_CONNECTED},
        UnsentCase{"Unreadable", frame_test::kPhoneShape, true, u"<MESSAGES>", SMS_E_XML},
        UnsentCase{"Unrouted", frame_test::kGatewayShape, true, ThreeMessages(),
                   SMS_E_NOT_CONNECTED},
        UnsentCase{"UnroutedPastTheCheck", frame_test::kCheckOnlyShape, true, ThreeMessages(),
                   SMS_E_SEND_DEFAULT}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(AgentFrame, MsgSendDeleteIsNeverSupported) {
  // MsgSendDelete answers SMS_E_NOT_CONNECTED whether or not a link is open.
  EXPECT_EQ(agent_->MsgSendDelete(0, 1), SMS_E_NOT_CONNECTED);
  ASSERT_EQ(ConnectDevice(), S_OK);
  EXPECT_EQ(agent_->MsgSendDelete(0, 1), SMS_E_NOT_CONNECTED);
}

// ---- Receiving and deleting ----

TEST_F(AgentFrame, OnlyTheFirstReceiveReadsUnlessTheDeviceMayHoldMore) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  agent_->receive_xml = u"<MESSAGES><MESSAGE/></MESSAGES>";
  // The first receive after a connect reads even though CanReceive says no.
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->Receive2(0, out); }),
            agent_->receive_xml);
  // Later receives with CanReceive false answer S_FALSE and hand back no text at all.
  EXPECT_EQ(TextOf(S_FALSE, [&](BSTR* out) { return agent_->MsgReceive(0, out); }), u"<null>");
  agent_->can_receive = true;
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->MsgReceive(0, out); }),
            agent_->receive_xml);

  agent_->can_receive = false;
  ASSERT_EQ(agent_->Disconnect2(), S_OK);
  // A new connection restores the one free read: the first Receive2 reaches ReceiveMessages again.
  ASSERT_EQ(ConnectDevice(), S_OK);
  agent_->calls.clear();
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->Receive2(0, out); }),
            agent_->receive_xml);
  EXPECT_THAT(agent_->calls, ElementsAre("ReceiveMessages"));
}

TEST_F(AgentFrame, ReceiveHandsOnTheHooksAnswer) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // The null out-pointer is refused before the hook runs.
  EXPECT_EQ(agent_->Receive2(0, nullptr), E_POINTER);
  agent_->can_receive = true;
  // "Nothing there" still hands on the hook's (empty) document; a failure hands on nothing.
  agent_->receive_result = S_FALSE;
  EXPECT_EQ(TextOf(S_FALSE, [&](BSTR* out) { return agent_->Receive2(0, out); }), u"<MESSAGES/>");
  agent_->receive_result = SMS_E_TIMEOUT;
  EXPECT_EQ(TextOf(SMS_E_TIMEOUT, [&](BSTR* out) { return agent_->Receive2(0, out); }), u"<null>");
}

TEST_F(AgentFrame, DeleteGoesToTheHookOnlyWhileConnected) {
  // Without a link the delete never reaches the hook, which is why deleted below holds only the
  // two later calls.
  EXPECT_EQ(agent_->MsgReceiveDelete(0, 3), SMS_E_NOT_CONNECTED);
  ASSERT_EQ(ConnectDevice(), S_OK);
  agent_->delete_result = SMS_E_NOT_DELETED;
  // Delete2 passes module 1 and index 4 straight to the hook and returns its result.
  EXPECT_EQ(agent_->Delete2(1, 4), SMS_E_NOT_DELETED);
  EXPECT_EQ(agent_->MsgReceiveDelete(0, 3), SMS_E_NOT_DELETED);
  EXPECT_THAT(agent_->deleted, ElementsAre(std::pair<LONG, LONG>{1, 4}, std::pair<LONG, LONG>{0, 3}));
  // A failed delete leaves the connection open.
  EXPECT_THAT(agent_->calls, ::testing::Not(::testing::Contains("BeforeClose")));
}

// ---- Commands ----

TEST_F(AgentFrame, SendCommandSpeaksTheAnsiCodePage) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // The reply echoes the line, then two raw bytes, then OK; with the 1251 code page set by the
  // fixture those bytes must arrive as the two characters the test expects.
  device_.SetReply([](const std::string& line) { return line + "\r\r\n\xC4\xE0\r\nOK\r\n"; });
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->SendCommand2(BStr(u"AT+Я").Get(), out); }),
            u"AT+Я\r\r\nДа\r\nOK\r\n");
  // The command's non-ASCII character must reach the device as one byte in the same code page, not
  // as UTF-8.
  EXPECT_THAT(device_.Lines(), ElementsAre("AT+\xDF"));
}

TEST_F(AgentFrame, ACommandWithoutCompleteAnswerGivesOne) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // The device sends nothing back here, so the call can only end by the receive timeout Login set,
  // 10 × 30 ms = 300 ms.
  agent_->CurrentLink()->SetTerminator('\n');
  device_.SetReply([](const std::string&) { return std::string(); });
  // A timed-out command answers S_FALSE with no text, not an error.
  EXPECT_EQ(TextOf(S_FALSE, [&](BSTR* out) { return agent_->SendCommand2(BStr(u"ATI").Get(), out); }),
            u"<null>");
}

struct ExecCase {
  std::u16string command;
  std::vector<std::string> sent;
};

class ExecCommand : public AgentFrame, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ExecCommand, SendsEachPieceAndJoinsTheAnswers) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // Brackets make each answer easy to match, so the joined result shows both the order and that
  // every piece got its own answer.
  device_.SetReply([](const std::string& line) { return "[" + line + "]"; });
  std::u16string expected;
  for (const std::string& line : GetParam().sent) expected += Utf16FromUtf8("[" + line + "]");
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) {
              return agent_->ExecCommand(BStr(GetParam().command).Get(), out);
            }),
            expected);
  EXPECT_EQ(device_.Lines(), GetParam().sent);
}

// Commands split at semicolons and at spaces, and empty pieces are dropped, so "; ATI;; AT+CGSN ;"
// sends just two lines and an empty command sends none.
INSTANTIATE_TEST_SUITE_P(Splitting, ExecCommand,
                         ::testing::Values(ExecCase{u"", {}}, ExecCase{u"ATI", {"ATI"}},
                                           ExecCase{u"ATI;AT+CGSN", {"ATI", "AT+CGSN"}},
                                           ExecCase{u"ATI AT+CGSN", {"ATI", "AT+CGSN"}},
                                           ExecCase{u"; ATI;; AT+CGSN ;", {"ATI", "AT+CGSN"}}));

TEST_F(AgentFrame, ExecCommandStopsAtAFailure) {
  // An empty command succeeds with empty text even without a link, because there is no piece to
  // send.
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->ExecCommand(BStr(u"").Get(), out); }), u"");
  // A piece that cannot be sent fails the whole call and hands back no text.
  EXPECT_EQ(TextOf(SMS_E_NOT_CONNECTED,
                   [&](BSTR* out) { return agent_->ExecCommand(BStr(u"ATI").Get(), out); }),
            u"<null>");
  // Not connected wins over the null out-pointer here as well.
  EXPECT_EQ(agent_->SendCommand2(BStr(u"ATI").Get(), nullptr), SMS_E_NOT_CONNECTED);
}

TEST(SplitCommands, SkipsEmptyPieces) {
  // Only separators means no commands; a space inside an AT command also splits it, as with
  // "AT+CMGF=0 ATE0".
  EXPECT_THAT(SplitCommands(u";;  ;"), IsEmpty());
  EXPECT_THAT(SplitCommands(u"AT+CMGF=0 ATE0"), ElementsAre(u"AT+CMGF=0", u"ATE0"));
}

// ---- Diagnostics log ----

TEST_F(AgentFrame, DiagLogGoesBesideTheAgentOrToTheConfiguredFolder) {
  // With diag_log on, the log takes the module file's name with a .log extension and goes beside
  // the module.
  ASSERT_EQ(Connect(TcpConfig(R"(diag_log="1")")), S_OK);
  EXPECT_EQ(agent_->CurrentDiagLog(), 1);
  BStr answer;
  ASSERT_EQ(agent_->SendCommand2(BStr(u"ATI").Get(), answer.Put()), S_OK);
  std::ifstream beside(dir_ / "TestAgent.log");
  // "send >>>" is the mark for an outgoing command in the log text.
  EXPECT_THAT(std::string(std::istreambuf_iterator<char>(beside), {}), HasSubstr("send >>>"));
  ASSERT_EQ(agent_->Disconnect2(), S_OK);

  std::filesystem::create_directory(dir_ / "logs");
  // Once a log folder is set in the registry, the next connection logs there instead of beside the
  // module.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3", "LogFolder",
                                (dir_ / "logs").string()),
            ERROR_SUCCESS);
  ASSERT_EQ(Connect(TcpConfig(R"(diag_log="1")")), S_OK);
  ASSERT_EQ(agent_->SendCommand2(BStr(u"ATI").Get(), answer.Put()), S_OK);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "logs" / "TestAgent.log"));
}

TEST_F(AgentFrame, NoDiagLogWithoutTheSetting) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  BStr answer;
  ASSERT_EQ(agent_->SendCommand2(BStr(u"ATI").Get(), answer.Put()), S_OK);
  // The command itself succeeds either way; only the missing log file is checked.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TestAgent.log"));
}

// ---- Fixed answers and out-pointers ----

TEST_F(AgentFrame, FixedAnswers) {
  // GetModuleCount and GetSIMCount2 both answer with the ModuleCount hook's value.
  agent_->modules = 4;
  LONG count = 0;
  EXPECT_EQ(agent_->GetModuleCount(&count), S_OK);
  EXPECT_EQ(count, 4);
  count = 0;
  EXPECT_EQ(agent_->GetSIMCount2(&count), S_OK);
  EXPECT_EQ(count, 4);
  // The agent ID and both info texts are fixed answers that do not need a link.
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetAgentID(out); }), u"NONE");
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetAgentInfo(out); }), u"<INFO/>");
  EXPECT_EQ(TextOf(S_OK, [&](BSTR* out) { return agent_->GetModuleInfo(2, out); }), u"<INFO/>");
  BStr via_provider, via_component;
  // The provider and the component give the same result and the same non-empty text for the same
  // code.
  EXPECT_EQ(agent_->GetErrorInfo2(SMS_E_TIMEOUT, via_provider.Put()),
            agent_->GetResultInfo(SMS_E_TIMEOUT, via_component.Put()));
  EXPECT_EQ(via_provider.View(), via_component.View());
  EXPECT_FALSE(via_provider.View().empty());
  BStr conn;
  // The connection dialog is not offered.
  EXPECT_EQ(agent_->ShowConnDlg2(0, 0, conn.Put()), E_NOTIMPL);
}

TEST_F(AgentFrame, DispatchSlotsAreNotOffered) {
  // All four IDispatch methods answer E_NOTIMPL, so callers must use the interfaces directly.
  ISMSAgentDual* dual = agent_.Get();
  UINT count = 0;
  EXPECT_EQ(dual->GetTypeInfoCount(&count), E_NOTIMPL);
  EXPECT_EQ(dual->GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(dual->GetIDsOfNames(IID{}, nullptr, 0, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(dual->Invoke(1, IID{}, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
}

TEST_F(AgentFrame, NullOutPointersAreRefused) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  const std::vector<std::function<HRESULT()>> calls = {
      [&] { return agent_->GetAgentID(nullptr); },
      [&] { return agent_->GetAgentInfo(nullptr); },
      [&] { return agent_->GetModuleCount(nullptr); },
      [&] { return agent_->GetModuleInfo(0, nullptr); },
      [&] { return agent_->GetSIMCount2(nullptr); },
      [&] { return agent_->GetConnXML2(nullptr); },
      [&] { return agent_->GetErrorInfo2(0, nullptr); },
      [&] { return agent_->ExecCommand(BStr(u"ATI").Get(), nullptr); },
      [&] { return agent_->SendCommand2(BStr(u"ATI").Get(), nullptr); },
      [&] { return agent_->MsgReceive(0, nullptr); },
  };
  // The index in the message shows which of the ten calls failed to refuse a null out-pointer.
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), E_POINTER) << "call " << i;
}

// ---- Interfaces, connection points, class information ----

TEST_F(AgentFrame, OffersItsInterfacesWithOneIdentity) {
  ComPtr<IUnknown> identity;
  // COM identity: asking any interface for IUnknown must give the same pointer, which the loop
  // checks for each interface offered.
  ASSERT_EQ(static_cast<ISMSAgent*>(agent_.Get())->QueryInterface(IUnknown::iid, identity.PutVoid()),
            S_OK);
  for (const IID& iid : {IDispatch::iid, ISMSAgentDual::iid, ISMSAgent::iid, ISMSComponent::iid,
                         ISMSProvider::iid, IConnectionPointContainer::iid,
                         IProvideClassInfo::iid, IProvideClassInfo2::iid}) {
    ComPtr<IUnknown> offered, back;
    ASSERT_EQ(identity->QueryInterface(iid, offered.PutVoid()), S_OK) << FormatGuid(iid);
    ASSERT_EQ(offered->QueryInterface(IUnknown::iid, back.PutVoid()), S_OK);
    EXPECT_EQ(back.Get(), identity.Get()) << FormatGuid(iid);
  }
  ComPtr<IUnknown> none;
  // ISMSAction is not part of the agent, so asking for it fails.
  EXPECT_EQ(identity->QueryInterface(ISMSAction::iid, none.PutVoid()), E_NOINTERFACE);
  EXPECT_EQ(agent_->ClassId(), frame_test::kTestClass);
}

TEST_F(AgentFrame, ClassInfoNamesTheEventsInterface) {
  IProvideClassInfo2* info = agent_.Get();
  GUID events;
  // The default source interface is the events interface; kind 0 is refused and a null out-pointer
  // gives E_POINTER.
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_EQ(events, ISMSAgentEvents::iid);
  EXPECT_EQ(info->GetGUID(0, &events), E_INVALIDARG);
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
  // type_info starts as a non-null bogus pointer so the test can see GetClassInfo clear it while
  // answering E_NOTIMPL.
  ITypeInfo* type_info = reinterpret_cast<ITypeInfo*>(&events);
  EXPECT_EQ(info->GetClassInfo(&type_info), E_NOTIMPL);
  EXPECT_EQ(type_info, nullptr);
}

// A host's event sink; it counts its references so the test sees them released.
class CEventSink final : public ComObject<ISMSAgentEvents> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, char16_t**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // AddRef followed by Release leaves the count unchanged and returns it, so a test can read the
  // current reference count.
  ULONG Refs() { AddRef(); return Release(); }

 protected:
  void* InterfaceFor(REFIID riid) override {
    return riid == IUnknown::iid || riid == IDispatch::iid || riid == ISMSAgentEvents::iid
               ? static_cast<ISMSAgentEvents*>(this)
               : nullptr;
  }
};

template <class T>
ComPtr<T> Make() {
  // Same adoption as NewAgent: Attach keeps the reference AddRef took.
  auto* object = new T();
  object->AddRef();
  return ComPtr<T>::Attach(object);
}

TEST_F(AgentFrame, EventSubscriptionsAreKeptAndDropped) {
  IConnectionPointContainer* container = agent_.Get();
  ComPtr<IConnectionPoint> point, other;
  // The container offers a point only for the events interface; any other interface gets
  // CONNECT_E_NOCONNECTION.
  EXPECT_EQ(container->FindConnectionPoint(ISMSProvider::iid, other.Put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(ISMSAgentEvents::iid, point.Put()), S_OK);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, ISMSAgentEvents::iid);
  ComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
  EXPECT_EQ(back.Get(), container);

  ComPtr<CEventSink> sink = Make<CEventSink>();
  const ULONG unadvised_refs = sink->Refs();
  DWORD cookie = 0;
  // Advise must hold a reference to the sink and return a nonzero cookie.
  ASSERT_EQ(point->Advise(static_cast<ISMSAgentEvents*>(sink.Get()), &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_GT(sink->Refs(), unadvised_refs);
  EXPECT_EQ(point->Advise(static_cast<ISMSAgentEvents*>(sink.Get()), nullptr), E_POINTER);

  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
  CONNECTDATA data[2];
  ULONG fetched = 0;
  // Asking for two items with one subscription gives S_FALSE and fetched 1.
  EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(data[0].dwCookie, cookie);
  // Each CONNECTDATA handed out carries its own reference, which the caller releases.
  data[0].pUnk->Release();
  // Releasing the enumerator drops the references its snapshot holds; without this the count check
  // below would be off.
  connections.Reset();

  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  // A cookie works once; after Unadvise the same cookie is unknown.
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  // After Unadvise the sink is back to the references it had before subscribing.
  EXPECT_EQ(sink->Refs(), unadvised_refs);
}

TEST_F(AgentFrame, ASinkWithoutTheEventsInterfaceCannotSubscribe) {
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(agent_->FindConnectionPoint(ISMSAgentEvents::iid, point.Put()), S_OK);
  ComPtr<CTestAgent> not_a_sink = ComPtr<CTestAgent>::Attach([this] {
    auto* other = new CTestAgent(dir_ / "Other.so");
    other->AddRef();
    return other;
  }());
  // Starts at 5 so the test sees a refused Advise reset the cookie to 0.
  DWORD cookie = 5;
  // The other agent lacks the events interface, so the point refuses it with
  // CONNECT_E_CANNOTCONNECT.
  EXPECT_EQ(point->Advise(static_cast<ISMSAgent*>(not_a_sink.Get()), &cookie),
            CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
}

TEST_F(AgentFrame, TheContainerEnumeratesItsOnePoint) {
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(agent_->EnumConnectionPoints(points.Put()), S_OK);
  IConnectionPoint* found[1] = {};
  ULONG fetched = 0;
  ASSERT_EQ(points->Next(1, found, &fetched), S_OK);
  // The pointer Next handed out carries a reference, which Attach adopts.
  ComPtr<IConnectionPoint> point = ComPtr<IConnectionPoint>::Attach(found[0]);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, ISMSAgentEvents::iid);
  // The only point has been handed out, so a second Next returns nothing.
  EXPECT_EQ(points->Next(1, found, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ComPtr<IEnumConnectionPoints> copy;
  ASSERT_EQ(points->Reset(), S_OK);
  // After Reset, the clone starts at position 0 of the one-item snapshot: the first Skip(1)
  // consumes it and the second finds nothing left.
  ASSERT_EQ(points->Clone(copy.Put()), S_OK);
  EXPECT_EQ(copy->Skip(1), S_OK);
  EXPECT_EQ(copy->Skip(1), S_FALSE);
}

// ---- Concurrency ----

TEST_F(AgentFrame, ConcurrentDeviceCallsTakeTurns) {
  ASSERT_EQ(ConnectDevice(), S_OK);
  // can_receive lets every MsgReceive reach the hook, not just the first.
  agent_->can_receive = true;
  // Two threads each make 200 calls; Exclusive in the send and receive hooks sets overlapped if
  // both hooks ever run at once.
  auto hammer = [this](bool sending) {
    for (int i = 0; i < 200; ++i) {
      BStr text;
      if (sending)
        agent_->MsgSend(0, BStr(u"<MESSAGES><MESSAGE/></MESSAGES>").Get(), text.Put());
      else
        agent_->MsgReceive(0, text.Put());
    }
  };
  std::thread sender(hammer, true), receiver(hammer, false);
  sender.join();
  receiver.join();
  // The frame must run device calls one at a time, so no overlap may be seen.
  EXPECT_FALSE(agent_->overlapped);
}

}  // namespace
