// A device link over a serial port named like "COM1". The name maps to a device path
// (serial_port_path.h); the port is used exclusively and set up from `settings`.
#pragma once

#include <string>

#include "agentframe/serial_settings.h"
#include "agentframe/sms_link.h"

class CSMSComLink : public CSMSLink {
 public:
  /// A closed link to serial port `port` ("COM1") with the default settings.
  explicit CSMSComLink(std::string port);
  ~CSMSComLink() override;

  /// Opens the port (closing it first) and applies `settings`; logs "Open %s port..." with
  /// the result. Returns 0; SMS_E_NOT_CONNECTED when the port does not exist;
  /// SMS_E_PORT_ACCESS when it is in use or forbidden; another failure wrapped 0x8007xxxx.
  HRESULT Open() override;
  /// Logs "Close %s port..." and closes the port, when open.
  void Close() override;

  /// The port name given at construction.
  const std::string& Port() const { return port_; }

  /// Line settings applied by the next Open; the owning agent may change them before.
  SerialSettings settings;

 private:
  std::string port_;
};
