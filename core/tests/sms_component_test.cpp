/*
 * Tests ISMSComponentImpl, which supplies the ISMSComponent methods and calls back into a subclass
 * for interface lookup, the display name, reading and writing settings, and the configuration
 * dialog. Names come from a built-in string table, or from an English satellite file beside the
 * module after SetLangID(1033). The configuration is an XML document whose root must be
 * config_root. It is kept whole across edits, and settings are read from it and written into it.
 * CProbe exposes a port setting and steerable callbacks, and the fixture owns one instance through
 * a ComPtr.
 */
#include "core/sms_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::HasSubstr;

// Keyed by the resource ids that CProbe passes as class_name_id (101) and description_id (102).
const StringTable kRussian{{101, u"Проба"}, {102, u"Компонент для проверок"}};

// A component whose settings and dialog the tests steer.
class CProbe final : public ISMSComponentImpl<ISMSComponent> {
 public:
  // The satellite file is looked up beside module_file, so Probe.so pairs with the Probe.ENU that
  // WriteSatellite writes. config_root is the only root element name that SetConfigStr accepts.
  explicit CProbe(std::filesystem::path module_file, const StringTable* strings = &kRussian)
      : ISMSComponentImpl({.class_name_id = 101,
                           .description_id = 102,
                           .builtin = strings,
                           .config_root = u"SMSAGENT",
                           .module_file = std::move(module_file)}) {}

  std::u16string port = u"COM1";
  // Runs before the port is read, so a throw here leaves port unchanged.
  std::function<void()> on_read;  // runs inside ReadSettings, e.g. to throw
  // Gets the current configuration text and may rewrite it; its return value decides whether the
  // rewritten text is applied.
  std::function<HRESULT(std::u16string&)> dialog;

  // Makes the protected SetLastErrorText reachable, so tests can check
  // GetResultInfo(SMS_E_LAST_ERROR).
  void SetError(std::u16string text) { SetLastErrorText(std::move(text)); }

 protected:
  // The same pointer answers both IUnknown and ISMSComponent; any other interface gets null.
  void* InterfaceFor(REFIID riid) override {
    return riid == IUnknown::iid || riid == ISMSComponent::iid ? static_cast<ISMSComponent*>(this)
                                                              : nullptr;
  }
  // GetName is the class name plus the port, e.g. "Проба" and "COM1" give "Проба on COM1".
  std::u16string DisplayName(std::u16string class_name) override { return class_name + u" on " + port; }
  HRESULT ReadSettings(const CXMLHelper& xml, XmlElement root) override {
    if (on_read) on_read();
    return xml.GetText(root, u"port", &port);
  }
  HRESULT WriteSettings(CXMLHelper& xml, XmlElement root) override {
    return xml.SetValue(root, u"port", port);
  }
  // Without a dialog callback, E_NOTIMPL comes back, and ShowConfigDlg passes it on.
  HRESULT EditConfig(std::intptr_t, LONG, std::u16string& config) override {
    return dialog ? dialog(config) : E_NOTIMPL;
  }
};

class Component : public ::testing::Test {
 protected:
  // A pointer to a member lets one helper drive every BSTR getter and check that each succeeds.
  std::u16string Text(HRESULT (ISMSComponent::*method)(BSTR*)) {
    BStr text;
    ISMSComponent* component = probe_.Get();
    EXPECT_EQ((component->*method)(text.Put()), S_OK);
    return std::u16string(text.View());
  }
  std::u16string Config() { return Text(&ISMSComponent::GetConfigStr); }
  HRESULT Apply(std::u16string_view text) { return probe_->SetConfigStr(BStr(text).Get()); }
  void WriteSatellite(const std::string& content) { std::ofstream(dir_ / "Probe.ENU") << content; }

  TempDir dir_;
  // The raw object is AddRef'd once and attached, so probe_ holds exactly that reference. This
  // initializer runs after dir_ has been built, because dir_ is declared first.
  ComPtr<CProbe> probe_ = [this] {
    auto* probe = new CProbe(dir_ / "Probe.so");
    probe->AddRef();
    return ComPtr<CProbe>::Attach(probe);
  }();
};

TEST_F(Component, NamesComeFromTheStringResources) {
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
  EXPECT_EQ(Text(&ISMSComponent::GetClassInfo), u"Компонент для проверок");
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM1");
}

// An empty string table makes GetClassName fail, and GetName with it, since the name is built from
// the class name; the description still succeeds with empty text.
TEST_F(Component, MissingStringsFailTheNameButNotTheDescription) {
  const StringTable empty{{999, u"unused"}};
  CProbe* bare = new CProbe(dir_ / "Bare.so", &empty);
  ComPtr<ISMSComponent> component = ComPtr<ISMSComponent>::Attach(bare);
  bare->AddRef();
  BStr text;
  EXPECT_EQ(component->GetClassName(text.Put()), E_FAIL);
  EXPECT_EQ(component->GetName(text.Put()), E_FAIL);
  EXPECT_EQ(component->GetClassInfo(text.Put()), S_OK);
  EXPECT_EQ(text.View(), u"");
}

// 1033 reads the satellite, and 1049 goes back to the built-in table.
TEST_F(Component, EnglishComesFromTheSatelliteBesideTheModule) {
  WriteSatellite("101=Probe\n102=Test component\n");
  EXPECT_EQ(probe_->SetLangID(1033), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Probe");
  EXPECT_EQ(Text(&ISMSComponent::GetClassInfo), u"Test component");
  EXPECT_EQ(probe_->SetLangID(1049), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
  // Any language but English means the built-in Russian strings.
  EXPECT_EQ(probe_->SetLangID(1033), S_OK);
  EXPECT_EQ(probe_->SetLangID(1031), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
}

TEST_F(Component, EnglishWithoutSatelliteKeepsRussianAndCountsAsSwitched) {
  EXPECT_EQ(probe_->SetLangID(1033), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
  // The language is now 1033, so a second switch to it does nothing, even though the
  // satellite has appeared meanwhile.
  WriteSatellite("101=Probe\n");
  EXPECT_EQ(probe_->SetLangID(1033), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
}

// The last two calls both ask for 1049; the second must leave the Russian name in place.
TEST_F(Component, RussianTwiceDoesNothingTheSecondTime) {
  WriteSatellite("101=Probe\n");
  ASSERT_EQ(probe_->SetLangID(1049), S_OK);
  ASSERT_EQ(probe_->SetLangID(1033), S_OK);
  ASSERT_EQ(probe_->SetLangID(1049), S_OK);
  EXPECT_EQ(probe_->SetLangID(1049), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetClassName), u"Проба");
}

// GetLangID reports the calling thread's locale, not the value given to SetLangID.
TEST_F(Component, LangIdIsTheCallingThreadsLocale) {
  ScopedThreadLocale locale(1049);
  probe_->SetLangID(1033);
  LONG lang = 0;
  EXPECT_EQ(probe_->GetLangID(&lang), S_OK);
  EXPECT_EQ(lang, 1049);
}

TEST_F(Component, ResultInfoGivesTheLastErrorTextOrTheCodesText) {
  probe_->SetError(u"порт занят");
  BStr text;
  EXPECT_EQ(probe_->GetResultInfo(SMS_E_LAST_ERROR, text.Put()), S_OK);
  EXPECT_EQ(text.View(), u"порт занят");

  probe_->SetLangID(1033);
  // Under English, a known code gets real text rather than its hexadecimal fallback.
  EXPECT_EQ(probe_->GetResultInfo(SMS_E_TIMEOUT, text.Put()), S_OK);
  EXPECT_FALSE(text.View().empty());
  EXPECT_NE(text.View(), u"C7000014");

  // A device's own error number has no text of its own: the hexadecimal form and 1.
  EXPECT_EQ(probe_->GetResultInfo(DeviceErrorCode(500), text.Put()), S_FALSE);
  EXPECT_EQ(text.View(), u"C70101F4");
}

// A fresh component writes only the root with its default port.
TEST_F(Component, FreshConfigurationHoldsOnlyTheRootWithDefaults) {
  EXPECT_EQ(Config(), u"<SMSAGENT port=\"COM1\"/>");
}

// The comment, unknown attributes and child elements stay, and their order is kept; WriteSettings
// only updates port in place.
TEST_F(Component, UnknownAttributesAndContentSurviveARoundTrip) {
  ASSERT_EQ(Apply(u"<!-- kept --><SMSAGENT extra=\"1\" port=\"COM3\"><NOTE a=\"b\"/></SMSAGENT>"), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM3");
  probe_->port = u"COM4";
  EXPECT_EQ(Config(), u"<!-- kept --><SMSAGENT extra=\"1\" port=\"COM4\"><NOTE a=\"b\"/></SMSAGENT>");
}

// Each bad text is rejected: a lowercase root, an unterminated tag, non-XML, an empty string, the
// right root nested inside another, and 50000 unclosed '<'. After each one the configuration is
// unchanged. Failures print at most the first 30 characters.
TEST_F(Component, RejectedConfigurationLeavesSettingsAndDocumentAlone) {
  ASSERT_EQ(Apply(u"<SMSAGENT port=\"COM2\" keep=\"yes\"/>"), S_OK);
  const std::u16string before = Config();
  const std::u16string deep = std::u16string(50000, u'<').append(u"x");
  for (std::u16string_view bad : {std::u16string_view(u"<smsagent port=\"COM9\"/>"),
                                  std::u16string_view(u"<SMSAGENT port=\"COM9\""),
                                  std::u16string_view(u"not xml at all"), std::u16string_view(u""),
                                  std::u16string_view(u"<OTHER><SMSAGENT port=\"COM9\"/></OTHER>"),
                                  std::u16string_view(deep)}) {
    EXPECT_EQ(Apply(bad), E_FAIL) << std::string(bad.begin(), bad.begin() + std::min<std::size_t>(bad.size(), 30));
    EXPECT_EQ(Config(), before);
  }
}

TEST_F(Component, NullOutPointersAreRefused) {
  for (auto method : {&ISMSComponent::GetName, &ISMSComponent::GetClassName,
                      &ISMSComponent::GetClassInfo, &ISMSComponent::GetConfigStr}) {
    ISMSComponent* component = probe_.Get();
    EXPECT_EQ((component->*method)(nullptr), E_POINTER);
  }
  EXPECT_EQ(probe_->GetResultInfo(E_FAIL, nullptr), E_POINTER);
  EXPECT_EQ(probe_->GetLangID(nullptr), E_POINTER);
}

// A std::runtime_error from a hook becomes SMS_E_UNEXPECTED and std::bad_alloc becomes
// E_OUTOFMEMORY; a later clean apply still works.
TEST_F(Component, ExceptionsBecomeResultCodesAndTheComponentStaysUsable) {
  probe_->on_read = [] { throw std::runtime_error("boom"); };
  EXPECT_EQ(Apply(u"<SMSAGENT port=\"COM5\"/>"), SMS_E_UNEXPECTED);
  probe_->on_read = [] { throw std::bad_alloc(); };
  EXPECT_EQ(Apply(u"<SMSAGENT port=\"COM5\"/>"), E_OUTOFMEMORY);
  probe_->on_read = nullptr;
  EXPECT_EQ(Apply(u"<SMSAGENT port=\"COM5\"/>"), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM5");
}

// The dialog sees the current configuration. S_FALSE counts as cancelled, so its edits are
// dropped. S_OK applies the edit, but a text the component rejects still returns S_OK and leaves
// the settings as they were.
TEST_F(Component, ConfigDialogAppliesOnlyWhatTheUserConfirmed) {
  std::u16string shown;
  probe_->dialog = [&](std::u16string& config) {
    shown = config;
    config = u"<SMSAGENT port=\"COM7\"/>";
    return S_FALSE;
  };
  EXPECT_EQ(probe_->ShowConfigDlg(0, 0), S_FALSE);
  EXPECT_EQ(shown, u"<SMSAGENT port=\"COM1\"/>");
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM1");

  probe_->dialog = [](std::u16string& config) {
    config = u"<SMSAGENT port=\"COM7\"/>";
    return S_OK;
  };
  EXPECT_EQ(probe_->ShowConfigDlg(0, 0), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM7");

  // A confirmed text the component rejects is still a confirmed dialog.
  probe_->dialog = [](std::u16string& config) {
    config = u"broken";
    return S_OK;
  };
  EXPECT_EQ(probe_->ShowConfigDlg(0, 0), S_OK);
  EXPECT_EQ(Text(&ISMSComponent::GetName), u"Проба on COM7");
}

TEST_F(Component, WithoutADialogShowConfigDlgSaysNotImplemented) {
  EXPECT_EQ(probe_->ShowConfigDlg(0, 0), E_NOTIMPL);
}

}  // namespace
