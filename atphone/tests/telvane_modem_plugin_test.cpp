// The TelvaneModem plug-in as hosts meet it: registration through its own entry point,
// creation by class identifier, the common methods across the library boundary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/component_registration.h"
#include "core/result_codes.h"
#include "core/sms_interfaces.h"
#include "platform/com_create.h"
#include "platform/registry.h"
#include "platform/shared_library.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr CLSID kATPhone = MakeGuid("{3E9879F3-9C54-4E2D-8967-557C8CC08A79}");
constexpr const char* kPlugin = TELVANE_MODEM_PLUGIN;

using EntryPoint = HRESULT (*)();

// Each test starts with the plug-in opened and registered. Members are built in declaration order,
// so dir_ exists before registry_ is rooted in its path, and the test registry is in place before
// SetUp writes to it.
class TelvaneModemPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = SharedLibrary::Open(kPlugin, nullptr);
    ASSERT_TRUE(library_.has_value());
    // Registration writes into the scoped test registry, so the tests read back what this plug-in
    // wrote and the component listing finds just one entry.
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  }

  // Looks the entry up by name and calls it as a function that takes nothing and returns HRESULT.
  // The entry must be exported by the library.
  HRESULT Call(const char* entry) { return reinterpret_cast<EntryPoint>(library_->Symbol(entry))(); }

  // Reads a string value from the classes root. A failed read is recorded with the key named, and
  // the caller still compares the string returned.
  std::string ClassValue(const std::string& key, const std::string& name) {
    std::string value;
    EXPECT_EQ(registry::GetString(Hive::ClassesRoot, key, name, &value), ERROR_SUCCESS) << key;
    return value;
  }

  // Creates the agent in process by kATPhone, asking for Interface::iid. A failure here is
  // recorded without stopping the test, and callers then stop on an empty pointer.
  template <class Interface>
  ComPtr<Interface> Create() {
    ComPtr<Interface> object;
    EXPECT_EQ(CoCreateInstance(kATPhone, nullptr, CLSCTX_INPROC_SERVER, Interface::iid, object.PutVoid()),
              S_OK);
    return object;
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  std::optional<SharedLibrary> library_;
};

TEST_F(TelvaneModemPlugin, RegistersTheAgentClass) {
  const std::string clsid = "CLSID\\" + FormatGuid(kATPhone);
  EXPECT_EQ(ClassValue(clsid, ""), "GSMPhone Agent Class");
  EXPECT_EQ(ClassValue(clsid + "\\InprocServer32", "ThreadingModel"), "Free");
  EXPECT_EQ(ClassValue(clsid + "\\ProgID", ""), "SMSAgent.GSMPhone.1");
  EXPECT_EQ(ClassValue(clsid + "\\VersionIndependentProgID", ""), "SMSAgent.GSMPhone");
  EXPECT_EQ(ClassValue(clsid + "\\TypeLib", ""), "{3CC3F976-670A-4D9B-A87A-19429B6229EB}");
  EXPECT_EQ(ClassValue(clsid, "AppID"), "{514CF48B-D6F9-49A7-9927-DAE781494F0E}");
  EXPECT_EQ(ClassValue("AppID\\{514CF48B-D6F9-49A7-9927-DAE781494F0E}", ""), "TelvaneModem");
  EXPECT_EQ(ClassValue("AppID\\TelvaneModem.so", "AppID"), "{514CF48B-D6F9-49A7-9927-DAE781494F0E}");
  EXPECT_EQ(ClassValue("SMSAgent.GSMPhone\\CurVer", ""), "SMSAgent.GSMPhone.1");

  const std::vector<RegisteredComponent> listed = ListRegisteredComponents();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, ComponentKind::Agent);
  EXPECT_EQ(listed[0].clsid, FormatGuid(kATPhone));
  EXPECT_EQ(listed[0].display_name, "GSM Phone (AT, GSM 7.05)");

  // Unregistering must remove what registration added, which leaves the component listing empty.
  EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(ListRegisteredComponents().empty());
}

// With no configuration, the agent names COM1. Its class info starts in Russian until
// SetLangID(1033) switches it to English.
TEST_F(TelvaneModemPlugin, CreatedAgentSpeaksBothLanguages) {
  ComPtr<ISMSAgentDual> agent = Create<ISMSAgentDual>();
  ASSERT_TRUE(agent);
  BStr text;
  EXPECT_EQ(agent->GetName(text.Put()), S_OK);
  EXPECT_EQ(text.View(), u"GSM Phone on COM1");
  EXPECT_EQ(agent->GetClassInfo(text.Put()), S_OK);
  EXPECT_TRUE(text.View().starts_with(u"Прием и отправка SMS"));

  EXPECT_EQ(agent->SetLangID(1033), S_OK);
  EXPECT_EQ(agent->GetClassInfo(text.Put()), S_OK);
  EXPECT_TRUE(text.View().starts_with(u"Sends and receives SMS"));
  EXPECT_EQ(agent->GetClassName(text.Put()), S_OK);
  EXPECT_EQ(text.View(), u"GSM Phone");
}

// Without Connect, GetAgentInfo fails with SMS_E_NOT_CONNECTED. The agent ID still answers, and so
// does the SIM count reached through the ISMSProvider interface of the same object.
TEST_F(TelvaneModemPlugin, CreatedAgentAnswersWithoutADevice) {
  ComPtr<ISMSAgent> agent = Create<ISMSAgent>();
  ASSERT_TRUE(agent);
  BStr text;
  EXPECT_EQ(agent->GetAgentInfo(text.Put()), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(agent->GetAgentID(text.Put()), S_OK);
  EXPECT_EQ(text.View(), u"NONE");
  ComPtr<ISMSProvider> provider;
  ASSERT_EQ(agent.As(provider), S_OK);
  LONG count = 0;
  EXPECT_EQ(provider->GetSIMCount2(&count), S_OK);
  EXPECT_EQ(count, 1);
}

}  // namespace
