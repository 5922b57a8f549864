// The AT phone agent's connection and additional pages: what each shows of the SMSAGENT
// element, which fields the port makes visible, and what goes back into the element.
#include <gtest/gtest.h>

#include <string>

#include "atphone/dialog/at_phone_additional_page.h"
#include "atphone/dialog/at_phone_connection_page.h"

namespace {

// Uses EXPECT, not ASSERT, because ASSERT cannot return from a function that returns a value. A
// failed load marks the test failed and still returns an element.
XmlElement RootOf(CXMLHelper& xml, std::u16string_view text) {
  EXPECT_EQ(xml.Load(text), S_OK);
  XmlElement root;
  EXPECT_EQ(xml.FindElement({}, u"SMSAGENT", std::nullopt, &root), S_OK);
  return root;
}

// Writes onto a fresh document holding config. Attributes already in config stay first, and the
// page's follow in its write order.
std::u16string Written(const SMSPropPage& page, std::u16string_view config) {
  CXMLHelper xml;
  XmlElement root = RootOf(xml, config);
  EXPECT_EQ(page.Write(xml, root), S_OK);
  return xml.Save();
}

TEST(ATPhoneConnectionPage, OffersTcpThenThirtyTwoSerialPortsAndTenSpeeds) {
  const ATPhoneConnectionPage page;
  const auto& ports = page.port.Entries();
  // 33 entries: TCP/IP, then COM1 to COM32.
  ASSERT_EQ(ports.size(), 33u);
  EXPECT_EQ(ports[0], u"TCP/IP");
  EXPECT_EQ(ports[1], u"COM1");
  // Index 10 holds COM10 because TCP/IP occupies index 0.
  EXPECT_EQ(ports[10], u"COM10");
  EXPECT_EQ(ports[32], u"COM32");
  EXPECT_EQ(page.speed.Entries(),
            (std::vector<std::u16string>{u"2400", u"4800", u"9600", u"19200", u"38400", u"57600", u"115200",
                                         u"230400", u"460800", u"921600"}));
  EXPECT_EQ(page.ipport.Range().low, 1);
  EXPECT_EQ(page.ipport.Range().high, 32000);
  EXPECT_EQ(page.ipport.Range().max_chars, 5u);
  EXPECT_EQ(page.ip.MaxChars(), 128u);
  EXPECT_EQ(page.user.MaxChars(), 128u);
  EXPECT_EQ(page.password.MaxChars(), 128u);
}

// One Fill case. The config is the stored element, the views are what each field should then show,
// and tcp is expected from IsTcp and EndpointVisible, inverted from SpeedVisible.
struct ConnectionFill {
  const char* name;
  std::u16string_view config;
  std::u16string_view port, speed, ip, ipport, user, password;
  bool tcp;
};

class ATPhoneConnectionFill : public testing::TestWithParam<ConnectionFill> {};

// All three visibility checks come from the one port choice, so they must agree with each other.
TEST_P(ATPhoneConnectionFill, ShowsTheElementAndTheFieldsItsPortNeeds) {
  const ConnectionFill& want = GetParam();
  ATPhoneConnectionPage page;
  CXMLHelper xml;
  page.Fill(xml, RootOf(xml, want.config));
  EXPECT_EQ(page.port.ChosenText(), want.port);
  EXPECT_EQ(page.speed.ChosenText(), want.speed);
  EXPECT_EQ(page.ip.Text(), want.ip);
  EXPECT_EQ(page.ipport.Text(), want.ipport);
  EXPECT_EQ(page.user.Text(), want.user);
  EXPECT_EQ(page.password.Text(), want.password);
  EXPECT_EQ(page.IsTcp(), want.tcp);
  EXPECT_EQ(page.EndpointVisible(), want.tcp);
  EXPECT_EQ(page.SpeedVisible(), !want.tcp);
}

// Both NothingStored and AgentDefaults yield the constructor's choices. Port and speed match by
// prefix regardless of case: com3 picks COM3, 1152 picks 115200. An unknown port or speed keeps
// COM1 and 9600. An empty ipport keeps 23, while an empty ip is taken as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ATPhoneConnectionFill,
    testing::Values(
        ConnectionFill{"NothingStored", u"<SMSAGENT/>", u"COM1", u"9600", u"localhost", u"23", u"", u"", false},
        ConnectionFill{"AgentDefaults",
                       u"<SMSAGENT port=\"COM1\" port_speed=\"9600\" ip=\"localhost\" ipport=\"23\" user=\"\" "
                       u"password=\"\" answer_timeout=\"20\" save_mode=\"1\"/>",
                       u"COM1", u"9600", u"localhost", u"23", u"", u"", false},
        ConnectionFill{"Tcp",
                       u"<SMSAGENT port=\"TCP/IP\" ip=\"10.0.0.7\" ipport=\"4001\" user=\"op\" password=\"pw\"/>",
                       u"TCP/IP", u"9600", u"10.0.0.7", u"4001", u"op", u"pw", true},
        ConnectionFill{"SerialPortAndSpeedByPrefix", u"<SMSAGENT port=\"com3\" port_speed=\"1152\"/>", u"COM3",
                       u"115200", u"localhost", u"23", u"", u"", false},
        ConnectionFill{"UnknownPortAndSpeedKeepTheInitialChoice",
                       u"<SMSAGENT port=\"/dev/ttyUSB0\" port_speed=\"300\"/>", u"COM1", u"9600", u"localhost",
                       u"23", u"", u"", false},
        ConnectionFill{"EmptyIpportKeepsTheInitialNumber", u"<SMSAGENT port=\"COM2\" ip=\"\" ipport=\"\"/>",
                       u"COM2", u"9600", u"", u"23", u"", u"", false}),
    [](const testing::TestParamInfo<ConnectionFill>& param_info) { return param_info.param.name; });

// Visibility is computed from the chosen entry on each call, so it follows Choose with no refresh
// step.
TEST(ATPhoneConnectionPage, ChoosingAPortSwitchesTheVisibleFieldsAtOnce) {
  ATPhoneConnectionPage page;
  page.port.ChooseByPrefix(u"TCP/IP");
  EXPECT_TRUE(page.EndpointVisible());
  EXPECT_FALSE(page.SpeedVisible());
  // Choice 5 is COM5 since TCP/IP holds index 0.
  page.port.Choose(5);
  EXPECT_EQ(page.port.ChosenText(), u"COM5");
  EXPECT_FALSE(page.EndpointVisible());
  EXPECT_TRUE(page.SpeedVisible());
}

struct ConnectionWrite {
  const char* name;
  std::u16string_view port;
  std::u16string_view written;
};

class ATPhoneConnectionWrite : public testing::TestWithParam<ConnectionWrite> {};

// Every field gets text, so the serial case shows the endpoint and login blanked by the port
// choice alone.
TEST_P(ATPhoneConnectionWrite, WritesTheEndpointAndLoginOnlyForTcp) {
  ATPhoneConnectionPage page;
  page.port.ChooseByPrefix(GetParam().port);
  page.speed.ChooseByPrefix(u"57600");
  page.ip.SetText(u"gsm.local");
  page.ipport.SetText(u"4001");
  page.user.SetText(u"op");
  page.password.SetText(u"pw");
  // The element already holds diag_log and save_mode. These must survive, with the page's six
  // attributes appended after them.
  EXPECT_EQ(Written(page, u"<SMSAGENT diag_log=\"1\" save_mode=\"2\"/>"), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ATPhoneConnectionWrite,
    testing::Values(ConnectionWrite{"Tcp", u"TCP/IP",
                                    u"<SMSAGENT diag_log=\"1\" save_mode=\"2\" port=\"TCP/IP\" port_speed=\"57600\" "
                                    u"ip=\"gsm.local\" ipport=\"4001\" user=\"op\" password=\"pw\"/>"},
                    ConnectionWrite{"Serial", u"COM2",
                                    u"<SMSAGENT diag_log=\"1\" save_mode=\"2\" port=\"COM2\" port_speed=\"57600\" "
                                    u"ip=\"\" ipport=\"\" user=\"\" password=\"\"/>"}),
    [](const testing::TestParamInfo<ConnectionWrite>& param_info) { return param_info.param.name; });

// The field text 99999x is expected back as 99999. The non-digit is dropped, but the 32000 upper
// bound is not applied on write.
TEST(ATPhoneConnectionPage, IpportGoesBackAsTyped) {
  ATPhoneConnectionPage page;
  page.port.Choose(ATPhoneConnectionPage::kTcpEntry);
  page.ipport.SetText(u"99999x");
  EXPECT_EQ(Written(page, u"<SMSAGENT/>"),
            u"<SMSAGENT port=\"TCP/IP\" port_speed=\"9600\" ip=\"localhost\" ipport=\"99999\" user=\"\" "
            u"password=\"\"/>");
}

// before is the memory choice set ahead of Fill, so a kept value can be told from an overwrite.
// timeout and after are expected after Fill. written comes from writing onto an empty element.
struct AdditionalCase {
  const char* name;
  std::u16string_view config;
  MessageMemory before;
  std::u16string_view timeout;
  MessageMemory after;
  std::u16string_view written;
};

class ATPhoneAdditional : public testing::TestWithParam<AdditionalCase> {};

TEST_P(ATPhoneAdditional, FillsAndWritesTimeoutAndMemory) {
  const AdditionalCase& want = GetParam();
  ATPhoneAdditionalPage page;
  // Presetting the choice shows whether Fill replaced it or left it.
  page.save_mode = want.before;
  CXMLHelper xml;
  page.Fill(xml, RootOf(xml, want.config));
  EXPECT_EQ(page.answer_timeout.Text(), want.timeout);
  EXPECT_EQ(page.save_mode, want.after);
  EXPECT_EQ(Written(page, u"<SMSAGENT/>"), want.written);
}

// AgentDefaults starts on Device and ends on Sim because save_mode 1 is read. save_mode 3 keeps
// Device and so writes 2. A timeout that is no number leaves the field's initial 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ATPhoneAdditional,
    testing::Values(
        AdditionalCase{"NothingStored", u"<SMSAGENT/>", MessageMemory::Sim, u"10", MessageMemory::Sim,
                       u"<SMSAGENT answer_timeout=\"10\" save_mode=\"1\"/>"},
        AdditionalCase{"AgentDefaults", u"<SMSAGENT answer_timeout=\"20\" save_mode=\"1\"/>", MessageMemory::Device,
                       u"20", MessageMemory::Sim, u"<SMSAGENT answer_timeout=\"20\" save_mode=\"1\"/>"},
        AdditionalCase{"DeviceMemory", u"<SMSAGENT answer_timeout=\"45\" save_mode=\"2\"/>", MessageMemory::Sim,
                       u"45", MessageMemory::Device, u"<SMSAGENT answer_timeout=\"45\" save_mode=\"2\"/>"},
        AdditionalCase{"UnknownMemoryKeepsTheChoice", u"<SMSAGENT save_mode=\"3\"/>", MessageMemory::Device, u"10",
                       MessageMemory::Device, u"<SMSAGENT answer_timeout=\"10\" save_mode=\"2\"/>"},
        AdditionalCase{"TimeoutThatIsNoNumberKeepsTheField", u"<SMSAGENT answer_timeout=\"soon\"/>",
                       MessageMemory::Sim, u"10", MessageMemory::Sim,
                       u"<SMSAGENT answer_timeout=\"10\" save_mode=\"1\"/>"}),
    [](const testing::TestParamInfo<AdditionalCase>& param_info) { return param_info.param.name; });

}  // namespace
