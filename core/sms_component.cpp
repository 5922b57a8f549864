/*
 * Implements the shared ISMSComponent behaviour for every component class. Strings come from a
 * table held in an atomic shared pointer. That table is either the built-in one borrowed at
 * construction or an English satellite file loaded by ChangeLanguage, so a reader keeps whichever
 * table it loaded while another call swaps it. The configuration lives in a CXMLHelper document:
 * ConfigOut writes the current settings onto its root and serialises it, and ApplyConfig replaces
 * it only after a new text has parsed and been read. ConfigDialog chains those two around
 * EditConfig, which, like ReadSettings, WriteSettings and DisplayName, a derived class supplies.
 */
#include "core/sms_component.h"

#include "platform/module_path.h"
#include "platform/result_text.h"

namespace {

// The built-in table lives as long as the program; the pointer only borrows it.
std::shared_ptr<const StringTable> Borrow(const StringTable* table) {
  // The no-op deleter lets the built-in table share the atomic slot with a loaded satellite
  // without the shared pointer ever deleting it.
  return std::shared_ptr<const StringTable>(table, [](const StringTable*) {});
}

// Stores `text` in an out-parameter; E_OUTOFMEMORY when the copy cannot be made.
HRESULT PutText(std::u16string_view text, BSTR* out) {
  *out = BstrFromView(text);
  // A null BSTR from the copy is taken as an allocation failure.
  return *out ? S_OK : E_OUTOFMEMORY;
}

std::filesystem::path ThisModuleFile() {
  // The address of a function in this code names the library that contains it, so the satellite is
  // looked for beside the module actually loaded.
  return ModulePathOf(reinterpret_cast<const void*>(&PutText));
}

}  // namespace

ComponentCore::ComponentCore(ComponentResources resources)
    : resources_(std::move(resources)),
      strings_(Borrow(resources_.builtin)),
      config_(std::make_unique<CXMLHelper>()) {}

ComponentCore::~ComponentCore() = default;

std::optional<std::u16string> ComponentCore::LoadString(std::uint32_t id) const {
  // Holding the loaded pointer keeps a satellite table alive for this lookup even if
  // ChangeLanguage stores another one meanwhile.
  const std::shared_ptr<const StringTable> table = strings_.load();
  const std::u16string* text = table->Find(id);
  if (!text) return std::nullopt;
  return *text;
}

HRESULT ComponentCore::NameOut(BSTR* out) {
  if (!out) return E_POINTER;
  std::optional<std::u16string> name = LoadString(resources_.class_name_id);
  if (!name) return E_FAIL;
  return PutText(DisplayName(std::move(*name)), out);
}

HRESULT ComponentCore::ClassNameOut(BSTR* out) {
  if (!out) return E_POINTER;
  const std::optional<std::u16string> name = LoadString(resources_.class_name_id);
  if (!name) return E_FAIL;
  return PutText(*name, out);
}

HRESULT ComponentCore::ClassInfoOut(BSTR* out) {
  if (!out) return E_POINTER;
  return PutText(LoadString(resources_.description_id).value_or(u""), out);
}

HRESULT ComponentCore::ResultInfoOut(HRESULT code, BSTR* out) {
  if (!out) return E_POINTER;
  // This one code is answered from the text stored by SetLastErrorText instead of from the
  // result-text lookup.
  if (code == SMS_E_LAST_ERROR) return PutText(last_error_, out);
  std::u16string text;
  const HRESULT found = LookupResultText(code, Language(), &text);
  const HRESULT stored = PutText(text, out);
  // The lookup's own result is returned unless storing the text failed; a failed lookup still
  // stores whatever text it left, possibly empty.
  return FAILED(stored) ? stored : found;
}

HRESULT ComponentCore::LangIdOut(LONG* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LONG>(GetThreadLocale());
  return S_OK;
}

HRESULT ComponentCore::ChangeLanguage(LONG lang_id) {
  // Example: with English already active, SetLangID(LANG_ENGLISH_US) returns at once without
  // reloading the satellite.
  if (static_cast<LCID>(lang_id) == Language()) return S_OK;
  if (lang_id == static_cast<LONG>(LANG_ENGLISH_US)) {
    // Without the satellite the current strings stay, yet the language counts as switched.
    if (auto english = StringTable::LoadFile(SatelliteFile())) strings_.store(std::move(english));
    language_.store(LANG_ENGLISH_US);
  } else {
    // Any value other than LANG_ENGLISH_US selects the built-in table.
    strings_.store(Borrow(resources_.builtin));
    language_.store(LANG_RUSSIAN);
  }
  return S_OK;
}

std::filesystem::path ComponentCore::SatelliteFile() const {
  std::filesystem::path file =
      resources_.module_file.empty() ? ThisModuleFile() : resources_.module_file;
  // The satellite sits beside the library with only the extension replaced, so agent.dll gives
  // agent.ENU.
  return file.replace_extension(".ENU");
}

HRESULT ComponentCore::ConfigOut(BSTR* out) {
  if (!out) return E_POINTER;
  XmlElement root;
  // A document without the root element is discarded and rebuilt with an empty root, so
  // WriteSettings always has an element to write to.
  if (FAILED(config_->FindElement({}, resources_.config_root, std::nullopt, &root))) {
    config_->Reset();
    if (const HRESULT hr = config_->AppendElement({}, resources_.config_root, std::nullopt, &root);
        FAILED(hr))
      return hr;
  }
  if (const HRESULT hr = WriteSettings(*config_, root); FAILED(hr)) return hr;
  return PutText(config_->Save(), out);
}

HRESULT ComponentCore::ApplyConfig(std::u16string_view text) {
  auto parsed = std::make_unique<CXMLHelper>();
  XmlElement root;
  if (FAILED(parsed->Load(text)) ||
      FAILED(parsed->FindElement({}, resources_.config_root, std::nullopt, &root)))
    return E_FAIL;
  if (const HRESULT hr = ReadSettings(*parsed, root); FAILED(hr)) return hr;
  // The old document is replaced only after parsing, the root search and ReadSettings all succeed,
  // so a rejected text leaves the previous configuration and its unknown parts in place.
  config_ = std::move(parsed);
  return S_OK;
}

HRESULT ComponentCore::ConfigDialog(std::intptr_t parent, LONG flags) {
  BStr config;
  if (const HRESULT hr = ConfigOut(config.Put()); FAILED(hr)) return hr;
  std::u16string edited(config.View());
  const HRESULT shown = EditConfig(parent, flags, edited);
  // S_FALSE from a cancelled dialog and E_NOTIMPL from the default EditConfig are passed straight
  // back, and nothing is applied.
  if (shown != S_OK) return shown;
  ApplyConfig(edited);  // the dialog confirmed; what the component makes of it is not reported
  return S_OK;
}

HRESULT ComponentCore::ReadSettings(const CXMLHelper&, XmlElement) { return S_OK; }

HRESULT ComponentCore::WriteSettings(CXMLHelper&, XmlElement) { return S_OK; }

HRESULT ComponentCore::EditConfig(std::intptr_t, LONG, std::u16string&) { return E_NOTIMPL; }
