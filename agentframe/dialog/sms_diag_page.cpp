#include "agentframe/dialog/sms_diag_page.h"

#include <cstdint>

#include "platform/bstr.h"

void SMSDiagPage::Fill(const CXMLHelper& xml, XmlElement root) {
  if (std::int32_t stored = 0; SUCCEEDED(xml.GetInt(root, u"diag_log", &stored))) log_enabled = stored != 0;
}

HRESULT SMSDiagPage::Write(CXMLHelper& xml, XmlElement root) const {
  return xml.SetValue(root, u"diag_log", log_enabled ? 1 : 0);
}

HRESULT SMSDiagPage::QueryDevice(SMSPropSheetModel& sheet) {
  if (const HRESULT hr = sheet.Send(SheetRequest::Write); FAILED(hr)) return hr;
  const BStr config(sheet.Document().Save());
  ComPtr<ISMSAgent> agent;
  if (ISMSComponent* component = sheet.Component(); component == nullptr) {
    return E_NOINTERFACE;
  } else if (const HRESULT hr = component->QueryInterface(ISMSAgent::iid, agent.PutVoid()); FAILED(hr)) {
    return hr;
  }
  if (const HRESULT hr = agent->Connect(config.Get(), 0); FAILED(hr)) return hr;
  BStr info;
  const HRESULT read = agent->GetAgentInfo(info.Put());
  // The link is released even when the information could not be read, so the port is free
  // for the next query and for the service.
  const HRESULT closed = agent->Disconnect(0);
  if (FAILED(read)) return read;
  if (FAILED(closed)) return closed;
  device_info_ = info.View();
  return S_OK;
}
