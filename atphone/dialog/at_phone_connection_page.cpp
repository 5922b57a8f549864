/*
 * Fills the connection page's choice lists and moves its six attributes between the page and the
 * SMSAGENT element. Fill hands each attribute to its field. Write stores the port and speed as
 * chosen entry texts. It then writes the TCP endpoint and login as typed for TCP/IP, and as empty
 * texts for a serial port.
 */
#include "atphone/dialog/at_phone_connection_page.h"

#include <string>
#include <vector>

namespace {

constexpr unsigned kSerialPorts = 32;

// TCP/IP takes index 0, so COMn sits at index n; 32 ports give 33 entries.
std::vector<std::u16string> PortEntries() {
  std::vector<std::u16string> entries{u"TCP/IP"};
  for (unsigned number = 1; number <= kSerialPorts; ++number) {
    const std::string name = "COM" + std::to_string(number);
    // The name is plain ASCII, so each byte widens to one UTF-16 unit unchanged.
    entries.emplace_back(name.begin(), name.end());
  }
  return entries;
}

std::vector<std::u16string> SpeedEntries() {
  return {u"2400", u"4800", u"9600", u"19200", u"38400", u"57600", u"115200", u"230400", u"460800", u"921600"};
}

// Initial choices: entry 1 of the ports is COM1, entry 2 of the speeds is 9600.
constexpr std::size_t kCom1Entry = 1;
constexpr std::size_t k9600Entry = 2;

}  // namespace

ATPhoneConnectionPage::ATPhoneConnectionPage()
    : port(PortEntries(), kCom1Entry), speed(SpeedEntries(), k9600Entry) {}

void ATPhoneConnectionPage::Fill(const CXMLHelper& xml, XmlElement root) {
  port.Fill(xml, root, u"port");
  speed.Fill(xml, root, u"port_speed");
  ip.Fill(xml, root, u"ip");
  ipport.Fill(xml, root, u"ipport");
  user.Fill(xml, root, u"user");
  password.Fill(xml, root, u"password");
}

HRESULT ATPhoneConnectionPage::Write(CXMLHelper& xml, XmlElement root) const {
  const bool tcp = IsTcp();
  // The view points into the field's own text, which outlives the loop below. For a serial port,
  // the empty view blanks the attribute.
  const auto shown = [tcp](const std::u16string& text) { return tcp ? std::u16string_view(text) : std::u16string_view(); };
  // A braced list evaluates left to right, so all six writes run before any result is checked. The
  // first failure in that order is returned.
  for (const HRESULT hr : {port.Write(xml, root, u"port"), speed.Write(xml, root, u"port_speed"),
                           xml.SetValue(root, u"ip", shown(ip.Text())),
                           xml.SetValue(root, u"ipport", shown(ipport.Text())),
                           xml.SetValue(root, u"user", shown(user.Text())),
                           xml.SetValue(root, u"password", shown(password.Text()))}) {
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
