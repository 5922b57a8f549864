#include "atphone/at_phone_settings.h"

#include <array>
#include <type_traits>
#include <variant>

namespace {

// One attribute of the configuration element and the setting that carries it.
struct SettingAttribute {
  std::u16string_view name;
  std::variant<std::u16string ATPhoneSettings::*, std::int32_t ATPhoneSettings::*> field;
};

// The attributes in the order they are written.
constexpr std::array<SettingAttribute, 8> kAttributes{{
    {u"port", &ATPhoneSettings::port},
    {u"port_speed", &ATPhoneSettings::port_speed},
    {u"ip", &ATPhoneSettings::ip},
    {u"ipport", &ATPhoneSettings::ipport},
    {u"user", &ATPhoneSettings::user},
    {u"password", &ATPhoneSettings::password},
    {u"answer_timeout", &ATPhoneSettings::answer_timeout},
    {u"save_mode", &ATPhoneSettings::save_mode},
}};

}  // namespace

void ATPhoneSettings::Read(const CXMLHelper& xml, XmlElement root) {
  for (const SettingAttribute& attribute : kAttributes) {
    // GetText and GetInt leave their target untouched when the attribute is missing or
    // does not convert, which is exactly "keep the current value".
    std::visit([&](auto field) {
      using Value = std::remove_reference_t<decltype(this->*field)>;
      if constexpr (std::is_same_v<Value, std::u16string>)
        xml.GetText(root, attribute.name, &(this->*field));
      else
        xml.GetInt(root, attribute.name, &(this->*field));
    }, attribute.field);
  }
}

HRESULT ATPhoneSettings::Write(CXMLHelper& xml, XmlElement root) const {
  for (const SettingAttribute& attribute : kAttributes) {
    const HRESULT hr = std::visit(
        [&](auto field) { return xml.SetValue(root, attribute.name, this->*field); },
        attribute.field);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
