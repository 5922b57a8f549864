// The provider part of every device agent: it owns the link, runs the connection sequence
// and the message calls, and asks the agent's hooks for the device-specific steps. The
// functions here assume the caller serialises them (the agent frame holds its device lock
// around each call) and converts exceptions (the frame runs them inside Guarded).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agentframe/agent_hooks.h"
#include "agentframe/sms_link.h"
#include "core/xml_helper.h"
#include "platform/bstr.h"

class ISMSProviderImpl : protected AgentHooks {
 protected:
  /// `module_file` is the agent's library, whose name the diagnostics log takes; empty
  /// means the library this code is linked into.
  explicit ISMSProviderImpl(std::filesystem::path module_file);
  /// Destroys the link, closing the port or socket, without last words to the device:
  /// the agent class that would speak them is already gone.
  ~ISMSProviderImpl() override;

  // ---- What the hooks may use ----

  /// The open link, or null while disconnected.
  CSMSLink* Link() const { return link_.get(); }
  /// The connection's `save_mode` (1 unless the configuration gave another).
  LONG SaveMode() const { return save_mode_; }
  /// The connection's `diag_log` (0 unless the configuration gave another).
  LONG DiagLog() const { return diag_log_; }
  /// The configuration document last used by Connect2.
  const CXMLHelper& ConnectionDocument() const { return connection_; }

  // ---- The provider calls ----

  /// Connect2: `text` is the connection XML, nullopt for the component's own configuration.
  /// 1 when already connected and answering; 0 when connected, or when the port names
  /// neither TCP/IP nor a COM port (then nothing is connected); otherwise a failure code,
  /// after which the agent is disconnected.
  HRESULT ConnectDevice(std::optional<std::u16string_view> text);
  /// Disconnect2: last words, link destroyed, state back to its defaults. Always 0.
  HRESULT DisconnectDevice();
  /// Send2 on the text `xml`. Sends each message (retrying the device's error 500, at most
  /// 3 attempts); `state` receives the list with every outcome unless loading or saving
  /// the list failed. 0, 0xC9000002 when a send hook failed, or the list's failure code.
  HRESULT SendMessages(LONG module, std::u16string_view xml, std::optional<std::u16string>* state);
  /// Receive2: 1 without reading when a repeated call finds CanReceive false; else the
  /// ReceiveMessages hook, `xml` filled when it answered 0.
  HRESULT ReceiveFromDevice(LONG module, BSTR* xml);
  /// Delete2: the DeleteMessage hook.
  HRESULT DeleteFromDevice(LONG module, LONG index);
  /// SendCommand2: `command` (null sends nothing) to the device in the ANSI code page, then
  /// its answer. 1 (answer untouched) when either step fails.
  HRESULT SendCommandLine(BSTR command, BSTR* answer);
  /// GetConnXML2: the connection document while connected, else the configuration text.
  HRESULT ConnectionText(BSTR* text);

 private:
  struct ConnectionSettings;

  /// Connect2 steps 2 to 12, from a disconnected state.
  HRESULT Attempt(std::optional<std::u16string_view> text);
  /// Parses the configuration into the connection document and reads its attributes.
  HRESULT ReadConnection(std::optional<std::u16string_view> text, ConnectionSettings* settings);
  /// The link the port asks for, or null when it names neither TCP/IP nor a COM port.
  std::unique_ptr<CSMSLink> MakeLink(const ConnectionSettings& settings);
  /// Opens the link and runs the device's login and set-up hooks.
  HRESULT PrepareDevice(const ConnectionSettings& settings);
  /// SendMessage, repeated while the device answers its error 500, at most 3 attempts.
  HRESULT SendWithRetries(LONG module, CSMSMessage& message);
  /// Drops the link without a word to the device and resets the connection state.
  void ForgetLink() noexcept;

  const std::filesystem::path module_file_;
  std::unique_ptr<CSMSLink> link_;
  unsigned long receive_calls_ = 0;
  LONG save_mode_ = 1;
  LONG diag_log_ = 0;
  CXMLHelper connection_;
};
