/*
 * Opens a serial port by mapping its name to a device path and opening it with `settings`, then
 * hands the descriptor to the base link, which does all later reading, writing and logging.
 */
#include "agentframe/sms_com_link.h"

#include <utility>

#include "agentframe/serial_device.h"
#include "agentframe/serial_port_path.h"
#include "core/result_codes.h"

CSMSComLink::CSMSComLink(std::string port) : port_(std::move(port)) {}

CSMSComLink::~CSMSComLink() { Close(); }

HRESULT CSMSComLink::Open() {
  Close();
  const std::string path = SerialPortPath(port_);
  HRESULT result = SMS_E_NOT_CONNECTED;
  UniqueFd device;
  // A name that maps to no path keeps SMS_E_NOT_CONNECTED and opens nothing.
  if (!path.empty()) result = OpenSerialDevice(path, settings, &device);
  if (SUCCEEDED(result))
    AttachConnection(device.Release(), {.socket = false, .drop_nul = settings.null_strip});
  Log(result, true, "Open %s port...", port_.c_str());
  return result;
}

void CSMSComLink::Close() {
  if (!IsOpen()) return;
  Log(S_OK, true, "Close %s port...", port_.c_str());
  CloseConnection();
}
