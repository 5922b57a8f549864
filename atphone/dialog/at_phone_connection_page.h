// The AT phone agent's connection page: the port (a serial port or TCP/IP) and what
// belongs to it. The serial speed shows only for a serial port, the address and port of
// the TCP endpoint only for TCP/IP.
#pragma once

#include <cstdint>
#include <string_view>

#include "agentframe/dialog/choice_list.h"
#include "agentframe/dialog/sms_prop_page.h"
#include "agentframe/dialog/spin_field.h"
#include "agentframe/dialog/text_field.h"

class ATPhoneConnectionPage : public SMSPropPage {
 public:
  /// The agent's picture beside the fields.
  static constexpr std::uint32_t kPictureId = 202;
  /// The position of "TCP/IP" among the ports; the serial ports COM1 to COM32 follow it.
  static constexpr std::size_t kTcpEntry = 0;

  ATPhoneConnectionPage();

  std::u16string_view Caption() const override { return u" Подключение "; }
  void Fill(const CXMLHelper& xml, XmlElement root) override;
  /// Writes the port and speed as their entries' texts; the TCP endpoint and the login as
  /// their fields' texts for TCP/IP, as empty texts for a serial port.
  HRESULT Write(CXMLHelper& xml, XmlElement root) const override;

  bool IsTcp() const { return port.Chosen() == kTcpEntry; }
  bool SpeedVisible() const { return !IsTcp(); }
  bool EndpointVisible() const { return IsTcp(); }

  ChoiceList port;
  ChoiceList speed;
  TextField ip{u"localhost", 128};
  SpinField ipport{{.low = 1, .high = 32000, .max_chars = 5}, 23};
  TextField user{u"", 128};
  TextField password{u"", 128};
};
