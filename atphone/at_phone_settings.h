// The settings of the AT phone agent: the attributes of its SMSAGENT configuration element.
#pragma once

#include <cstdint>
#include <string>

#include "core/xml_helper.h"
#include "platform/hresult.h"

struct ATPhoneSettings {
  std::u16string port = u"COM1";  // "TCP/IP" or a serial port name
  std::int32_t port_speed = 9600;  // serial baud rate
  std::u16string ip = u"localhost";
  std::int32_t ipport = 23;
  std::u16string user;
  std::u16string password;
  std::int32_t answer_timeout = 20;  // seconds; kept for the dialog, the waits are fixed
  std::int32_t save_mode = 1;        // 1 the SIM card, 2 the device memory

  /// Reads every attribute of `root` that is present and readable; the others keep their
  /// current values.
  void Read(const CXMLHelper& xml, XmlElement root);

  /// Writes all eight attributes onto `root` in their fixed order. Returns the first
  /// failure of the document, else S_OK.
  HRESULT Write(CXMLHelper& xml, XmlElement root) const;
};
