// The whole path of a plug-in: registration through its own entry point, creation by class
// identifier, calls across the library boundary, and unregistration.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/component_registration.h"
#include "core/sms_interfaces.h"
#include "core/sms_list.h"
#include "platform/com_create.h"
#include "platform/registry.h"
#include "platform/shared_library.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// Class identifier that the plug-in writes under CLSID when registered; every lookup in these
// tests is compared against it.
constexpr CLSID kTestAction = MakeGuid("{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}");
// Path of the plug-in library under test, given by the TELVANE_TEST_PLUGIN macro; it is opened
// directly and also compared against the registered InprocServer32 path.
constexpr const char* kPlugin = TELVANE_TEST_PLUGIN;

using EntryPoint = HRESULT (*)();

// Each test gets a fresh temporary registry and the plug-in opened and registered through its own
// DllRegisterServer export, so registry state never leaks between tests.
class PluginPath : public ::testing::Test {
 protected:
  // The library must be open before registration, because registration is reached through its
  // exported symbol; an ASSERT failure here stops the test before its body runs.
  void SetUp() override {
    library_ = SharedLibrary::Open(kPlugin, nullptr);
    ASSERT_TRUE(library_.has_value());
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  }

  // Resolves an exported entry point by name and calls it as a function that takes no arguments
  // and returns an HRESULT, which fits DllRegisterServer, DllUnregisterServer and DllCanUnloadNow.
  HRESULT Call(const char* entry) {
    return reinterpret_cast<EntryPoint>(library_->Symbol(entry))();
  }

  // Creation goes through the registry by class identifier, as a host would do it; on failure the
  // EXPECT records it and an empty pointer comes back, so callers check it before use.
  ComPtr<ISMSAction> Create() {
    ComPtr<ISMSAction> action;
    EXPECT_EQ(CoCreateInstance(kTestAction, nullptr, CLSCTX_INPROC_SERVER, ISMSAction::iid,
                               action.PutVoid()),
              S_OK);
    return action;
  }

  // Member order matters: registry_ is built from dir_'s path, so dir_ must come first, and
  // reverse destruction closes library_ before the registry and folder go away.
  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  std::optional<SharedLibrary> library_;
};

TEST_F(PluginPath, RegistrationWritesTheKeysHostsLookFor) {
  const std::string clsid = FormatGuid(kTestAction);
  std::string value;
  EXPECT_EQ(registry::GetString(Hive::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32", "", &value),
            ERROR_SUCCESS);
  // Both sides are canonical paths, so a relative or linked kPlugin still matches the absolute
  // path that registration wrote.
  EXPECT_EQ(std::filesystem::path(value), std::filesystem::canonical(kPlugin));
  EXPECT_EQ(registry::GetString(Hive::ClassesRoot, "CLSID\\" + clsid + "\\InprocServer32",
                                "ThreadingModel", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value, "Both");
  EXPECT_EQ(registry::GetString(Hive::ClassesRoot, "SMSAction.TelvaneTest\\CurVer", "", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value, "SMSAction.TelvaneTest.1");
  EXPECT_TRUE(registry::KeyExists(Hive::ClassesRoot, "CLSID\\" + clsid + "\\Programmable"));

  // The versioned ProgID must resolve back to the same class identifier.
  CLSID by_prog_id;
  EXPECT_EQ(CLSIDFromProgID("SMSAction.TelvaneTest.1", &by_prog_id), S_OK);
  EXPECT_EQ(by_prog_id, kTestAction);

  // The temporary registry starts empty, so exactly one component is listed: the one this fixture
  // registered.
  const std::vector<RegisteredComponent> listed = ListRegisteredComponents();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, ComponentKind::Action);
  EXPECT_EQ(listed[0].clsid, clsid);
  EXPECT_EQ(listed[0].display_name, "Telvane test action");
}

TEST_F(PluginPath, CreatedActionAnswersThroughItsInterfaces) {
  ComPtr<ISMSAction> action = Create();
  ASSERT_TRUE(action);

  CSMSList incoming;
  auto message = std::make_unique<CSMSMessage>();
  message->phone = u"+79161234567";
  // A line break and angle brackets check that the text survives XML escaping in both directions
  // across the library boundary.
  message->sms_text = u"Привет\n<мир>";
  incoming.Add(std::move(message));
  std::u16string text;
  ASSERT_EQ(incoming.SaveXml(&text), S_OK);

  // One BSTR carries the request list in and the reply list out; it is freed only after the
  // replies have been parsed from it.
  BSTR messages = BstrFromView(text);
  // The configuration's prefix attribute is what the action puts in front of each reply text, as
  // the next checks show.
  ASSERT_EQ(action->Execute(nullptr, BStr(u"<SMSACTION prefix=\"re: \"/>").Get(), 0, &messages), S_OK);
  CSMSList replies(BstrView(messages));
  SysFreeString(messages);
  ASSERT_EQ(replies.Count(), 1u);
  EXPECT_EQ(replies.At(0)->sms_text, u"re: Привет\n<мир>");
  EXPECT_EQ(replies.At(0)->phone, u"+79161234567");

  ComPtr<ISMSComponent> component;
  // QueryInterface on the same object; its configuration string is the one handed to Execute.
  ASSERT_EQ(action.As(component), S_OK);
  BStr config;
  ASSERT_EQ(component->GetConfigStr(config.Put()), S_OK);
  EXPECT_EQ(config.View(), u"<SMSACTION prefix=\"re: \"/>");
}

// With no language set, the built-in Russian name is returned; SetLangID(1033) makes the component
// read the English name from the satellite file beside the plug-in.
TEST_F(PluginPath, LanguageSwitchReadsTheSatelliteBesideThePlugin) {
  ComPtr<ISMSAction> action = Create();
  ComPtr<ISMSComponent> component;
  ASSERT_EQ(action.As(component), S_OK);
  BStr name;
  ASSERT_EQ(component->GetClassName(name.Put()), S_OK);
  EXPECT_EQ(name.View(), u"Тестовое действие");
  ASSERT_EQ(component->SetLangID(1033), S_OK);
  ASSERT_EQ(component->GetClassName(name.Put()), S_OK);
  EXPECT_EQ(name.View(), u"Test action");
}

// DllCanUnloadNow answers S_FALSE while any created object is alive, and S_OK once Reset drops the
// last reference.
TEST_F(PluginPath, LibraryMayUnloadOnlyWhenNoObjectLives) {
  ComPtr<ISMSAction> action = Create();
  EXPECT_EQ(Call("DllCanUnloadNow"), S_FALSE);
  action.Reset();
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);
}

// Asking the action for ISMSAgent fails with E_NOINTERFACE, and a class identifier that was never
// registered fails with REGDB_E_CLASSNOTREG.
TEST_F(PluginPath, UnknownInterfaceAndUnknownClassAreRefused) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(CoCreateInstance(kTestAction, nullptr, CLSCTX_INPROC_SERVER, ISMSAgent::iid,
                             factory.PutVoid()),
            E_NOINTERFACE);
  EXPECT_EQ(Call("DllCanUnloadNow"), S_OK);  // the refused object did not linger
  EXPECT_EQ(CoCreateInstance(MakeGuid("{00000000-1111-2222-3333-444444444444}"), nullptr,
                             CLSCTX_INPROC_SERVER, ISMSAction::iid, factory.PutVoid()),
            REGDB_E_CLASSNOTREG);
}

// Unregistration deletes the class, ProgID, AppID and TypeLib keys that it owns, but keeps the
// CLSID and AppID roots and the product's SMSAction key, which other components share. A second
// call still returns S_OK.
TEST_F(PluginPath, UnregistrationRemovesItsKeysAndKeepsSharedParents) {
  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  const std::string clsid = FormatGuid(kTestAction);
  EXPECT_FALSE(registry::KeyExists(Hive::ClassesRoot, "CLSID\\" + clsid));
  EXPECT_FALSE(registry::KeyExists(Hive::ClassesRoot, "SMSAction.TelvaneTest"));
  EXPECT_FALSE(registry::KeyExists(Hive::ClassesRoot, "SMSAction.TelvaneTest.1"));
  EXPECT_FALSE(registry::KeyExists(Hive::ClassesRoot, "AppID\\TelvaneTestAction.so"));
  EXPECT_FALSE(registry::KeyExists(Hive::ClassesRoot, "TypeLib\\{0C7B2A94-5E61-4F3A-8D29-7B1C6E5F4A30}"));
  EXPECT_TRUE(registry::KeyExists(Hive::ClassesRoot, "CLSID"));
  EXPECT_TRUE(registry::KeyExists(Hive::ClassesRoot, "AppID"));
  EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, "Software\\ZERODOR\\TELVANE.3\\SMSAction"));
  EXPECT_TRUE(ListRegisteredComponents().empty());
  // Unregistering twice is harmless.
  EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
}

}  // namespace
