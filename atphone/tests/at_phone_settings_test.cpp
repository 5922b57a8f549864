// The agent's settings: its configuration element, what survives a round trip, and the
// name it shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "atphone/tests/agent_harness.h"

namespace {


// A failed call is reported through EXPECT, but the text is returned anyway.
std::u16string ConfigOf(const ComPtr<CATPhone>& agent) {
  HRESULT hr = E_FAIL;
  std::u16string text = TextOf([&](BSTR* out) { return agent->GetConfigStr(out); }, &hr);
  EXPECT_EQ(hr, S_OK);
  return text;
}

// Returns SetConfigStr's result unchanged so tests can check E_FAIL.
HRESULT Apply(const ComPtr<CATPhone>& agent, std::u16string_view text) {
  const BStr config(text);
  return agent->SetConfigStr(config.Get());
}

std::u16string NameOf(const ComPtr<CATPhone>& agent) {
  HRESULT hr = E_FAIL;
  std::u16string name = TextOf([&](BSTR* out) { return agent->GetName(out); }, &hr);
  EXPECT_EQ(hr, S_OK);
  return name;
}

TEST(ATPhoneSettings, FreshAgentWritesTheDefaultsInOrder) {
  ComPtr<CATPhone> agent = NewAgent();
  EXPECT_EQ(ConfigOf(agent),
            u"<SMSAGENT port=\"COM1\" port_speed=\"9600\" ip=\"localhost\" ipport=\"23\" user=\"\" "
            u"password=\"\" answer_timeout=\"20\" save_mode=\"1\"/>");
  // The name is built from the port setting.
  EXPECT_EQ(NameOf(agent), u"GSM Phone on COM1");
}

TEST(ATPhoneSettings, PartialConfigurationKeepsTheOtherSettings) {
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(Apply(agent, u"<SMSAGENT port=\"COM3\" port_speed=\"115200\" save_mode=\"2\"/>"), S_OK);
  // The written order follows the last element applied: its attributes come first, then the kept
  // ones, so port_speed moves after ipport; the invalid ipport "x" leaves 23.
  ASSERT_EQ(Apply(agent, u"<SMSAGENT port=\"TCP/IP\" ipport=\"x\"/>"), S_OK);
  EXPECT_EQ(ConfigOf(agent),
            u"<SMSAGENT port=\"TCP/IP\" ipport=\"23\" port_speed=\"115200\" ip=\"localhost\" "
            u"user=\"\" password=\"\" answer_timeout=\"20\" save_mode=\"2\"/>");
  EXPECT_EQ(NameOf(agent), u"GSM Phone on TCP/IP");
}

TEST(ATPhoneSettings, UnknownAttributesAndDiagLogStayInTheDocument) {
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(Apply(agent, u"<SMSAGENT diag_log=\"1\" vendor=\"x\"><NOTE a=\"b\"/></SMSAGENT>"), S_OK);
  const std::u16string config = ConfigOf(agent);
  // Unknown attributes and child elements are kept, with the known settings written after them.
  EXPECT_NE(config.find(u"diag_log=\"1\" vendor=\"x\" port=\"COM1\""), std::u16string::npos);
  EXPECT_NE(config.find(u"<NOTE a=\"b\"/>"), std::u16string::npos);
}

TEST(ATPhoneSettings, RejectedConfigurationChangesNothing) {
  ComPtr<CATPhone> agent = NewAgent();
  // A lowercase element name and an unclosed tag are both rejected; the unchanged name shows COM7
  // never took effect.
  EXPECT_EQ(Apply(agent, u"<smsagent port=\"COM7\"/>"), E_FAIL);
  EXPECT_EQ(Apply(agent, u"<SMSAGENT port=\"COM7\""), E_FAIL);
  EXPECT_EQ(NameOf(agent), u"GSM Phone on COM1");
}

TEST(ATPhoneSettings, EmptyPortLeavesNothingAfterOn) {
  ComPtr<CATPhone> agent = NewAgent();
  ASSERT_EQ(Apply(agent, u"<SMSAGENT port=\"\"/>"), S_OK);
  // An empty port is accepted and leaves the name ending in "on ".
  EXPECT_EQ(NameOf(agent), u"GSM Phone on ");
}

}  // namespace
