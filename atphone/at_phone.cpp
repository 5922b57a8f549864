#include "atphone/at_phone.h"

#include "atphone/at_phone_strings.h"
#include "core/result_codes.h"
#include "platform/registry.h"

namespace {

constexpr char kLineFeed = '\n';

// The information query: the text is split at its spaces into seven commands.
constexpr std::u16string_view kInfoCommands =
    u"ATI AT+CGSN AT+CSCA? AT+CMGF=? AT+CPMS=? AT+CMGS=? AT+CMGL=?";

// The message memory command for each save mode; other modes select nothing.
struct StorageCommand {
  LONG save_mode;
  const char* command;
};
constexpr StorageCommand kStorageCommands[] = {
    {1, "AT+CPMS=\"SM\""},  // the SIM card
    {2, "AT+CPMS=\"ME\""},  // the device memory
};

ComponentResources Resources(std::filesystem::path module_file) {
  return {.class_name_id = kClassNameString,
          .description_id = kClassInfoString,
          .builtin = &ATPhoneStrings(),
          .config_root = u"SMSAGENT",
          .module_file = std::move(module_file)};
}

}  // namespace

CATPhone::CATPhone(std::filesystem::path module_file)
    : CSMSAgentFrame(Resources(std::move(module_file)), kATPhoneClsid, kRouting) {}

CATPhone::~CATPhone() = default;

HRESULT CATPhone::GetAgentInfo(BSTR* pbsInfoXML) {
  return Guarded([&] {
    const BStr commands(kInfoCommands);
    return ExecCommand(commands.Get(), pbsInfoXML);
  });
}

LONG CATPhone::ModuleCount() { return 1; }

void CATPhone::AdjustSerialSettings(SerialSettings& settings) {
  // A whole record of the agent's own: hardware flow control, and no parity checking,
  // error-character replacement or NUL stripping.
  using Line = SerialSettings::LineControl;
  settings = SerialSettings{.baud_rate = static_cast<std::uint32_t>(settings_.port_speed),
                            .byte_size = 8,
                            .parity = SerialSettings::Parity::None,
                            .stop_bits = SerialSettings::StopBits::One,
                            .binary = true,
                            .parity_check = false,
                            .cts_output_flow = true,
                            .dtr = Line::On,
                            .rts = Line::Handshake,
                            .tx_continue_on_xoff = true,
                            .error_char_replace = false,
                            .null_strip = false,
                            .abort_on_error = true,
                            .xon_limit = 4096,
                            .xoff_limit = 1024,
                            .xon_char = 0x11,
                            .xoff_char = 0x13,
                            .error_char = 0,
                            .eof_char = 0,
                            .event_char = 0};
}

namespace {

constexpr std::string_view kProductKey = "Software\\ZERODOR\\TELVANE.3";
constexpr std::string_view kSilenceValue = "LinkSilence";

}  // namespace

std::optional<std::chrono::milliseconds> ConfiguredLinkSilence() {
  std::uint32_t milliseconds = 0;
  if (registry::GetDword(Hive::LocalMachine, kProductKey, kSilenceValue,
                         &milliseconds) != ERROR_SUCCESS ||
      milliseconds == 0) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

bool CATPhone::InitDevice() {
  // The first hook that has the open link: answers end with LF from here on, on a serial
  // port and over TCP alike.
  CSMSLink& link = *Link();
  link.SetTerminator(kLineFeed);
  if (link_waits) {
    link.write_timeout = link_waits->write;
    link.receive_timeout = link_waits->receive;
    link.silence = link_waits->silence;
  } else if (const auto silence = ConfiguredLinkSilence()) {
    link.silence = *silence;
  }
  Ask("ATE1", "OK");  // switches the echo on; a device with echo off answers too short
  return true;
}

bool CATPhone::CheckDevice() { return Ask("ATI", "OK"); }

bool CATPhone::CanReceive(LONG) { return true; }

bool CATPhone::Login(std::u16string_view, std::u16string_view) { return true; }

bool CATPhone::SetupFormat() {
  Ask("AT+CMEE=1", "OK");  // numeric error reports; a device without them still works
  return Ask("AT+CMGF=0", "OK");
}

void CATPhone::SelectStorage() {
  for (const StorageCommand& storage : kStorageCommands) {
    if (storage.save_mode == SaveMode()) Ask(storage.command, "OK");  // not judged
  }
}

void CATPhone::BeforeClose() {}

HRESULT CATPhone::DeleteMessage(LONG, LONG index) {
  if (index == 0) return S_FALSE;
  const std::string command = "AT+CMGD=" + std::to_string(index);
  return Ask(command.c_str(), "OK") ? S_OK : SMS_E_NOT_DELETED;
}

std::u16string CATPhone::DisplayName(std::u16string class_name) {
  return class_name + u" on " + settings_.port;
}

HRESULT CATPhone::ReadSettings(const CXMLHelper& xml, XmlElement root) {
  settings_.Read(xml, root);
  return S_OK;
}

HRESULT CATPhone::WriteSettings(CXMLHelper& xml, XmlElement root) {
  return settings_.Write(xml, root);
}

bool CATPhone::Ask(const char* command, const char* expected) {
  return Link()->Command(command, expected, 0) == S_OK;
}
