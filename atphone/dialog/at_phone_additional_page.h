// The AT phone agent's additional page: the answer time-out and the memory received
// messages are kept in.
#pragma once

#include <string_view>

#include "agentframe/dialog/sms_prop_page.h"
#include "agentframe/dialog/spin_field.h"

/// Where the device keeps received messages; the numbers are the `save_mode` values.
enum class MessageMemory { Sim = 1, Device = 2 };

class ATPhoneAdditionalPage : public SMSPropPage {
 public:
  std::u16string_view Caption() const override { return u" Дополнительно "; }
  /// A `save_mode` other than 1 or 2 leaves the memory choice as it is.
  void Fill(const CXMLHelper& xml, XmlElement root) override;
  /// `answer_timeout` as the field's text; `save_mode` 2 for the device memory, else 1.
  HRESULT Write(CXMLHelper& xml, XmlElement root) const override;

  SpinField answer_timeout{{.low = 1, .high = 32000, .max_chars = 5}, 10};
  MessageMemory save_mode = MessageMemory::Sim;
};
