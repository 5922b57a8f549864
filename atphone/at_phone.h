// CATPhone: the agent for GSM phones and modems that speak the AT command set of GSM 07.05
// in PDU mode, over a serial port or a TCP connection to a serial server. It is the agent
// frame with this device's hooks: connection start (echo, identification, numeric errors,
// PDU mode, message memory), sending with AT+CMGS, listing with AT+CMGL and deleting with
// AT+CMGD.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agentframe/sms_agent_frame.h"
#include "atphone/at_phone_settings.h"

/// The class identifier of ATPhone (ProgID SMSAgent.GSMPhone).
inline constexpr CLSID kATPhoneClsid = MakeGuid("{3E9879F3-9C54-4E2D-8967-557C8CC08A79}");

/// Waits a new link gets in place of its own defaults.
struct LinkWaits {
  std::chrono::milliseconds write;
  std::chrono::milliseconds receive;
  std::chrono::milliseconds silence;
};

/// The machine value LinkSilence (milliseconds) under Software\ZERODOR\TELVANE.3, which
/// replaces the one-second silence that ends a device's answer: a fast device (or the
/// simulator) answers at once, a slow one may need longer. Nothing when unset or 0.
std::optional<std::chrono::milliseconds> ConfiguredLinkSilence();

class CATPhone : public CSMSAgentFrame {
  // Both agent interfaces carry the connection and the message traffic; MsgSendDelete has
  // no provider call and answers "not connected" whatever the state.
  static constexpr AgentRouting kRouting{AgentRoute::Connect, AgentRoute::Disconnect,
                                         AgentRoute::MsgSend, AgentRoute::MsgReceive,
                                         AgentRoute::MsgReceiveDelete};

 public:
  /// An agent whose resources (the .ENU satellite, the diagnostics log) sit beside
  /// `module_file`; empty means the library this code is linked into.
  explicit CATPhone(std::filesystem::path module_file = {});

  /// GetAgentInfo: the device's raw answers to the information commands, one after
  /// another, as ExecCommand gives them. SMS_E_NOT_CONNECTED while disconnected.
  HRESULT GetAgentInfo(BSTR* pbsInfoXML) override;

  /// How long a sent PDU may wait for the device's verdict.
  std::chrono::milliseconds send_wait{30000};
  /// The pause after a listing that held messages.
  std::chrono::milliseconds listing_pause{1000};
  /// When set, every link the agent talks through uses these waits (tests shorten them).
  std::optional<LinkWaits> link_waits;

 protected:
  ~CATPhone() override;

  // The device hooks.
  LONG ModuleCount() override;
  void AdjustSerialSettings(SerialSettings& settings) override;
  bool InitDevice() override;
  bool CheckDevice() override;
  bool CanReceive(LONG module) override;
  bool Login(std::u16string_view user, std::u16string_view password) override;
  bool SetupFormat() override;
  void SelectStorage() override;
  void BeforeClose() override;
  HRESULT ReceiveMessages(LONG module, std::u16string* xml) override;
  HRESULT SendMessage(LONG module, CSMSMessage& message) override;
  HRESULT DeleteMessage(LONG module, LONG index) override;

  // The component's own parts of the common methods.
  std::u16string DisplayName(std::u16string class_name) override;
  HRESULT ReadSettings(const CXMLHelper& xml, XmlElement root) override;
  HRESULT WriteSettings(CXMLHelper& xml, XmlElement root) override;

 private:
  /// `Command` on the open link: true when `expected` is in the answer.
  bool Ask(const char* command, const char* expected);
  HRESULT SendAttempt(CSMSLink& link, CSMSMessage& message);
  HRESULT AwaitVerdict(CSMSLink& link, CSMSMessage& message);
  std::string ListMessages(CSMSLink& link);

  ATPhoneSettings settings_;
};
