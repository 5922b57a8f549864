// The device hooks an agent class fills in. The agent frame runs the generic logic of
// every call (connection sequence, sending with retries, receiving, deleting) and asks the
// hooks for the device-specific steps.
#pragma once

#include <string>
#include <string_view>

#include "agentframe/serial_settings.h"
#include "core/sms_message.h"
#include "platform/hresult.h"

class AgentHooks {
 public:
  AgentHooks() = default;
  AgentHooks(const AgentHooks&) = delete;
  AgentHooks& operator=(const AgentHooks&) = delete;

 protected:
  virtual ~AgentHooks() = default;

  /// The number of modules (SIM channels) of the device.
  virtual LONG ModuleCount() = 0;
  /// The component's current configuration text (its GetConfigStr).
  virtual std::u16string LoadConfigText() = 0;
  /// Passes a configuration text to the component's SetConfigStr.
  virtual void StoreConfigText(std::u16string_view text) = 0;
  /// May change the serial settings before the port opens.
  virtual void AdjustSerialSettings(SerialSettings& settings) = 0;
  /// True when the device accepted the first commands after opening.
  virtual bool InitDevice() = 0;
  /// True when the device answers its identification command.
  virtual bool CheckDevice() = 0;
  /// Whether a receive call after the first one should read the device.
  virtual bool CanReceive(LONG module) = 0;
  /// True when logged in, or when the device needs no login.
  virtual bool Login(std::u16string_view user, std::u16string_view password) = 0;
  /// True when the device accepted the message-format set-up.
  virtual bool SetupFormat() = 0;
  /// Selects the message memory according to the save mode.
  virtual void SelectStorage() = 0;
  /// Last words to the device before the link is destroyed.
  virtual void BeforeClose() = 0;
  /// 0 with a MESSAGES document in `xml`, 1 when there is nothing, negative on failure.
  virtual HRESULT ReceiveMessages(LONG module, std::u16string* xml) = 0;
  /// 0 when sent, non-zero otherwise; always fills the record's errcode and process, and
  /// handle when sent.
  virtual HRESULT SendMessage(LONG module, CSMSMessage& message) = 0;
  /// 0 when deleted, else a result code.
  virtual HRESULT DeleteMessage(LONG module, LONG index) = 0;
};
