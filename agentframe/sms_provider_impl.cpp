/*
 * Runs an agent's device connection and message calls over a link it owns. ConnectDevice reads the
 * connection XML, builds a TCP or serial link, opens it and walks the login and set-up hooks; a
 * failure disconnects again. The message calls refuse without a link, then delegate to the send,
 * receive and delete hooks, sending with retries on device error 500. ForgetLink puts the link,
 * the receive counter, save mode and diagnostics flag back to their defaults, so each connection
 * starts from its own configuration.
 */
#include "agentframe/sms_provider_impl.h"

#include <utility>

#include "agentframe/bstr_out.h"
#include "agentframe/diag_log_path.h"
#include "agentframe/sms_com_link.h"
#include "agentframe/sms_tcp_link.h"
#include "core/result_codes.h"
#include "core/sms_list.h"
#include "platform/codepage.h"
#include "platform/utf.h"

namespace {

constexpr std::u16string_view kAgentRoot = u"SMSAGENT";
constexpr std::u16string_view kTcpPort = u"TCP/IP";
constexpr std::u16string_view kComPrefix = u"COM";
// ForgetLink restores these, matching the fields' initial values.
constexpr LONG kDefaultSaveMode = 1;
constexpr LONG kDefaultDiagLog = 0;

// The device's error 500 (busy, try again) is worth a bounded number of attempts.
constexpr HRESULT kRetriedDeviceError = DeviceErrorCode(500);
// The total number of SendMessage calls, the first one included.
constexpr int kSendAttempts = 3;

// Only ASCII letters change, so "com1" and "tcp/ip" match the upper-case names and other
// characters stay as they are.
void UpperCaseAscii(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
}

}  // namespace

struct ISMSProviderImpl::ConnectionSettings {
  std::u16string port;  // upper-cased
  std::u16string user;
  std::u16string password;
  std::u16string ip;
  LONG ipport = 0;
};

ISMSProviderImpl::ISMSProviderImpl(std::filesystem::path module_file)
    : module_file_(std::move(module_file)) {}

ISMSProviderImpl::~ISMSProviderImpl() = default;

HRESULT ISMSProviderImpl::ConnectDevice(std::optional<std::u16string_view> text) {
  HRESULT result = S_OK;
  try {
    // While connected only the device check runs, giving S_FALSE (1) when it answers; otherwise
    // the full connection is attempted.
    result = link_ ? (CheckDevice() ? S_FALSE : SMS_E_NO_ANSWER) : Attempt(text);
  } catch (...) {
    ForgetLink();  // the device's state is unknown: no last words
    throw;
  }
  // A failure in either branch disconnects, so a half-set-up or silent connection never stays
  // open.
  if (FAILED(result)) DisconnectDevice();
  return result;
}

HRESULT ISMSProviderImpl::Attempt(std::optional<std::u16string_view> text) {
  ConnectionSettings settings;
  if (const HRESULT hr = ReadConnection(text, &settings); FAILED(hr)) return hr;
  link_ = MakeLink(settings);
  // Without a link later message calls answer SMS_E_NOT_CONNECTED.
  if (!link_) return S_OK;  // neither TCP/IP nor a serial port: nothing to connect
  // The log path is set before Open so the open attempt itself is logged.
  if (diag_log_ != 0) link_->SetLogPath(DiagLogPath(module_file_));
  return PrepareDevice(settings);
}

HRESULT ISMSProviderImpl::ReadConnection(std::optional<std::u16string_view> text,
                                         ConnectionSettings* settings) {
  std::u16string config;
  if (text) {
    // The text is applied to the component's configuration first, so unless it is rejected a later
    // Connect2 without text uses it again.
    StoreConfigText(*text);
    config = *text;
  } else {
    config = LoadConfigText();
  }
  XmlElement root;
  if (FAILED(connection_.Load(config)) ||
      FAILED(connection_.FindElement({}, kAgentRoot, std::nullopt, &root)))
    return SMS_E_BAD_CONFIG;
  // `port` is the one attribute every configuration needs.
  if (FAILED(connection_.GetText(root, u"port", &settings->port))) return SMS_E_NO_PORT;
  // The rest is optional: what is missing (or not a number) keeps its default.
  connection_.GetText(root, u"user", &settings->user);
  connection_.GetText(root, u"password", &settings->password);
  // These write straight into the members; a failed connection resets them through ForgetLink.
  connection_.GetInt(root, u"save_mode", &save_mode_);
  connection_.GetInt(root, u"diag_log", &diag_log_);
  UpperCaseAscii(settings->port);
  // Only TCP/IP needs `ip` and `ipport`, and both must be present.
  if (settings->port != kTcpPort) return S_OK;
  if (FAILED(connection_.GetText(root, u"ip", &settings->ip)) ||
      FAILED(connection_.GetInt(root, u"ipport", &settings->ipport)))
    return SMS_E_BAD_CONFIG;
  return S_OK;
}

std::unique_ptr<CSMSLink> ISMSProviderImpl::MakeLink(const ConnectionSettings& settings) {
  if (settings.port == kTcpPort)
    return std::make_unique<CSMSTcpLink>(Utf8FromUtf16(settings.ip), settings.ipport);
  // After upper-casing, a port such as "LPT1" that is neither TCP/IP nor a COM name gives no link.
  if (!settings.port.starts_with(kComPrefix)) return nullptr;
  auto serial = std::make_unique<CSMSComLink>(Utf8FromUtf16(settings.port));
  // The hook adjusts the line settings here because Open applies them.
  AdjustSerialSettings(serial->settings);
  return serial;
}

HRESULT ISMSProviderImpl::PrepareDevice(const ConnectionSettings& settings) {
  if (const HRESULT hr = link_->Open(); FAILED(hr)) return hr;
  if (!Login(settings.user, settings.password)) return SMS_E_DEVICE_LOGIN;
  // The device steps after the login, each with the code its refusal gives.
  static constexpr std::pair<bool (AgentHooks::*)(), HRESULT> kSteps[] = {
      {&ISMSProviderImpl::InitDevice, SMS_E_DEVICE_INIT},
      {&ISMSProviderImpl::CheckDevice, SMS_E_NO_ANSWER},
      {&ISMSProviderImpl::SetupFormat, SMS_E_FORMAT_SETUP},
  };
  // The steps run in order and the first refusal stops the sequence with its code.
  for (const auto& [step, refused] : kSteps)
    if (!(this->*step)()) return refused;
  // SelectStorage has no refusal code; the connection succeeds once the three steps pass.
  SelectStorage();
  return S_OK;
}

HRESULT ISMSProviderImpl::DisconnectDevice() {
  if (link_) {
    try {
      // Last words are spoken only when a link exists; if they throw, the link is still dropped
      // before rethrowing.
      BeforeClose();
    } catch (...) {
      ForgetLink();
      throw;
    }
  }
  ForgetLink();
  return S_OK;
}

void ISMSProviderImpl::ForgetLink() noexcept {
  link_.reset();
  // With the counter at zero, the next connection's first Receive2 reads without asking
  // CanReceive.
  receive_calls_ = 0;
  save_mode_ = kDefaultSaveMode;
  diag_log_ = kDefaultDiagLog;
}

HRESULT ISMSProviderImpl::SendMessages(LONG module, std::u16string_view xml,
                                       std::optional<std::u16string>* state) {
  if (!link_) return SMS_E_NOT_CONNECTED;
  CSMSList list;
  if (const HRESULT hr = list.LoadXml(xml); FAILED(hr)) return hr;
  HRESULT result = S_OK;
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (FAILED(SendWithRetries(module, *list.At(i)))) result = SMS_E_NOT_SENT;
  std::u16string saved;
  // `state` is written only after a successful save, so it stays empty when loading or saving
  // failed.
  if (const HRESULT hr = list.SaveXml(&saved); FAILED(hr)) return hr;
  *state = std::move(saved);
  return result;
}

HRESULT ISMSProviderImpl::SendWithRetries(LONG module, CSMSMessage& message) {
  HRESULT result = S_OK;
  int attempts = 0;
  do {
    result = SendMessage(module, message);
  } while (message.errcode == kRetriedDeviceError && ++attempts < kSendAttempts);
  return result;
}

HRESULT ISMSProviderImpl::ReceiveFromDevice(LONG module, BSTR* xml) {
  if (!link_) return SMS_E_NOT_CONNECTED;
  if (!xml) return E_POINTER;
  // The first call always reads; later ones only when the device may hold something new.
  if (++receive_calls_ > 1 && !CanReceive(module)) return S_FALSE;
  std::u16string received;
  const HRESULT result = ReceiveMessages(module, &received);
  // "Nothing there" (1) still hands back the hook's document, the empty list included.
  if (FAILED(result) || received.empty()) return result;
  const HRESULT stored = PutText(received, xml);
  // A failure to store the text replaces the hook's result.
  return FAILED(stored) ? stored : result;
}

HRESULT ISMSProviderImpl::DeleteFromDevice(LONG module, LONG index) {
  if (!link_) return SMS_E_NOT_CONNECTED;
  return DeleteMessage(module, index);
}

HRESULT ISMSProviderImpl::SendCommandLine(BSTR command, BSTR* answer) {
  if (!link_) return SMS_E_NOT_CONNECTED;
  if (!answer) return E_POINTER;
  const std::string line = WideToMultiByte(CP_ACP, BstrView(command));
  // A null command passes nullptr, so nothing is sent and the call only collects whatever the
  // device says.
  if (FAILED(link_->SendLine(command ? line.c_str() : nullptr)) ||
      FAILED(link_->ReceiveAnswer(0)))
    return S_FALSE;
  // The answer is read from the zero-terminated buffer in the ANSI code page.
  return PutText(MultiByteToWide(CP_ACP, link_->Answer()), answer);
}

HRESULT ISMSProviderImpl::ConnectionText(BSTR* text) {
  if (!text) return E_POINTER;
  // While connected the document parsed at connect time is saved; otherwise the stored
  // configuration is returned.
  return PutText(link_ ? connection_.Save() : LoadConfigText(), text);
}
