// The diagnostics page every agent's sheet ends with: the switch of the diagnostics log
// and the device information a test connection reads.
#pragma once

#include <string>
#include <string_view>

#include "agentframe/dialog/sms_prop_page.h"
#include "agentframe/dialog/sms_prop_sheet_model.h"

class SMSDiagPage : public SMSPropPage {
 public:
  std::u16string_view Caption() const override { return u"Диагностика"; }

  /// `diag_log` other than 0 checks the box.
  void Fill(const CXMLHelper& xml, XmlElement root) override;
  /// `diag_log` is 1 when checked, 0 when not.
  HRESULT Write(CXMLHelper& xml, XmlElement root) const override;

  /// "Запросить": the sheet's opened pages write, and the agent connects with the edited
  /// configuration, reports its device information and disconnects. On success the
  /// information replaces DeviceInfo(); on failure it stays and the failing step's code is
  /// returned. Connecting stores the edited configuration in the component.
  HRESULT QueryDevice(SMSPropSheetModel& sheet);

  bool log_enabled = false;
  const std::u16string& DeviceInfo() const { return device_info_; }

 private:
  std::u16string device_info_;
};
