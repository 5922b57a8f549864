/*
 * Moves the additional page's two settings between it and the SMSAGENT element: the answer
 * time-out, whose field handles its own text, and the message memory, stored as save_mode 1 or 2.
 */
#include "atphone/dialog/at_phone_additional_page.h"

#include <cstdint>

void ATPhoneAdditionalPage::Fill(const CXMLHelper& xml, XmlElement root) {
  answer_timeout.Fill(xml, root, u"answer_timeout");
  // A failed read, or a number other than 1 or 2, leaves the current choice; save_mode 3 keeps
  // Device.
  if (std::int32_t stored = 0; SUCCEEDED(xml.GetInt(root, u"save_mode", &stored))) {
    if (stored == 1) save_mode = MessageMemory::Sim;
    if (stored == 2) save_mode = MessageMemory::Device;
  }
}

HRESULT ATPhoneAdditionalPage::Write(CXMLHelper& xml, XmlElement root) const {
  if (const HRESULT hr = answer_timeout.Write(xml, root, u"answer_timeout"); FAILED(hr)) return hr;
  return xml.SetValue(root, u"save_mode", save_mode == MessageMemory::Device ? 2 : 1);
}
