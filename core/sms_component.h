// The behaviour every component shares behind ISMSComponent: names and descriptions from
// string resources, the language switch with the English ".ENU" satellite, result texts,
// and the configuration string kept in an XML document that preserves what the component
// does not know.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/com_object.h"
#include "core/component_guard.h"
#include "core/sms_interfaces.h"
#include "core/xml_helper.h"
#include "platform/string_table.h"
#include "platform/thread_locale.h"

/// The fixed facts a component class gives its common methods.
struct ComponentResources {
  std::uint32_t class_name_id;       // string number of the class name
  std::uint32_t description_id;      // string number of the class description
  const StringTable* builtin;        // the Russian strings compiled into the component
  std::u16string_view config_root;   // u"SMSAGENT" or u"SMSACTION"
  std::filesystem::path module_file; // the component's library; empty = the one this code is in
};

class ComponentCore {
 public:
  ComponentCore(const ComponentCore&) = delete;
  ComponentCore& operator=(const ComponentCore&) = delete;

 protected:
  explicit ComponentCore(ComponentResources resources);
  virtual ~ComponentCore();

  // The common methods; each checks its out-pointer.
  HRESULT NameOut(BSTR* out);
  HRESULT ClassNameOut(BSTR* out);
  HRESULT ClassInfoOut(BSTR* out);
  HRESULT ResultInfoOut(HRESULT code, BSTR* out);
  HRESULT LangIdOut(LONG* out);
  HRESULT ChangeLanguage(LONG lang_id);
  HRESULT ConfigOut(BSTR* out);
  HRESULT ApplyConfig(std::u16string_view text);
  HRESULT ConfigDialog(std::intptr_t parent, LONG flags);

  /// The string `id` from the current resource module; nothing when it has none.
  std::optional<std::u16string> LoadString(std::uint32_t id) const;
  /// 0 until SetLangID is first called, then 1033 or 1049.
  LCID Language() const { return language_.load(); }
  /// The text GetResultInfo answers for 0xC5000003.
  void SetLastErrorText(std::u16string text) { last_error_ = std::move(text); }

  /// GetName: the class name unless a component adds to it.
  virtual std::u16string DisplayName(std::u16string class_name) { return class_name; }
  /// Reads the settings from the root element of a configuration being applied. A failure
  /// rejects the whole configuration.
  virtual HRESULT ReadSettings(const CXMLHelper& xml, XmlElement root);
  /// Writes the current settings as attributes of the root element.
  virtual HRESULT WriteSettings(CXMLHelper& xml, XmlElement root);
  /// Shows the configuration dialog on `config`: S_OK when the user confirmed (with the
  /// edited text in `config`), S_FALSE when cancelled.
  virtual HRESULT EditConfig(std::intptr_t parent, LONG flags, std::u16string& config);

 private:
  std::filesystem::path SatelliteFile() const;

  const ComponentResources resources_;
  std::atomic<LCID> language_{0};
  std::atomic<std::shared_ptr<const StringTable>> strings_;
  std::u16string last_error_;
  std::unique_ptr<CXMLHelper> config_;
};

/// ISMSComponent for a class deriving from `Interfaces...` (ISMSComponent or a dual
/// interface carrying its methods among them).
template <class... Interfaces>
class ISMSComponentImpl : public ComObject<Interfaces...>, public ComponentCore {
 public:
  HRESULT GetName(BSTR* p) override { return Guarded([&] { return NameOut(p); }); }
  HRESULT GetClassName(BSTR* p) override { return Guarded([&] { return ClassNameOut(p); }); }
  HRESULT GetClassInfo(BSTR* p) override { return Guarded([&] { return ClassInfoOut(p); }); }
  HRESULT GetResultInfo(HRESULT code, BSTR* p) override {
    return Guarded([&] { return ResultInfoOut(code, p); });
  }
  HRESULT GetLangID(LONG* p) override { return Guarded([&] { return LangIdOut(p); }); }
  HRESULT SetLangID(LONG lang_id) override { return Guarded([&] { return ChangeLanguage(lang_id); }); }
  HRESULT GetConfigStr(BSTR* p) override { return Guarded([&] { return ConfigOut(p); }); }
  HRESULT SetConfigStr(BSTR text) override {
    return Guarded([&] { return ApplyConfig(BstrView(text)); });
  }
  HRESULT ShowConfigDlg(std::intptr_t parent, LONG flags) override {
    return Guarded([&] { return ConfigDialog(parent, flags); });
  }

 protected:
  explicit ISMSComponentImpl(ComponentResources resources) : ComponentCore(std::move(resources)) {}
};
