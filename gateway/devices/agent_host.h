// One device's agent as the gateway drives it: created by class identifier through the
// component layer, and one call surface over whichever interface carries its messages.
// Not thread-safe: the device worker that owns the host makes every call on its thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sms_interfaces.h"
#include "core/sms_list.h"
#include "platform/hresult.h"
#include "platform/unknown.h"

class AgentHost {
 public:
  /// The interface the host drives the agent through.
  enum class Route { kProvider, kAgent };

  /// Creates the agent whose class identifier is the braced text `clsid_text` and gives it
  /// `lang_id` (1033 English, 1049 Russian). Returns S_OK with the host in `*host`;
  /// CO_E_CLASSSTRING for text that is no class identifier, REGDB_E_CLASSNOTREG for a class
  /// nobody registered, E_NOINTERFACE for an object that is no agent, or the component
  /// layer's own failure. `*host` is empty on failure.
  static HRESULT Create(std::string_view clsid_text, LONG lang_id,
                        std::unique_ptr<AgentHost>* host);

  /// Wraps an agent object already made (see Create for the results).
  static HRESULT FromObject(const ComPtr<IUnknown>& object, LONG lang_id,
                            std::unique_ptr<AgentHost>* host);

  AgentHost(const AgentHost&) = delete;
  AgentHost& operator=(const AgentHost&) = delete;
  ~AgentHost();

  /// ISMSProvider when the agent offers it (the gateway agents carry messages only there,
  /// and the AT phone agent serves its ISMSAgent calls from the same code), else ISMSAgent.
  Route route() const { return provider_ ? Route::kProvider : Route::kAgent; }

  /// Connects with the device's `parameters` (an SMSAGENT document). 0 connected, 1 already
  /// connected (the device still answers), negative: failed and left disconnected.
  HRESULT Connect(std::string_view parameters);

  /// Disconnects; 0 also when not connected.
  HRESULT Disconnect();

  /// Sends every record of `batch` through module `module`. On success each record of
  /// `batch` is replaced by the agent's state record (`errcode`, `process`, `handle` of its
  /// attempt). Returns the agent's result, SMS_E_XML when its state text does not read
  /// back or holds another number of records.
  HRESULT Send(LONG module, CSMSList& batch);

  /// Reads what module `module` holds into `records`: S_OK with at least one record, S_FALSE
  /// with none, or the agent's failure (SMS_E_XML for a text that does not read).
  HRESULT Receive(LONG module, CSMSList& records);

  /// Deletes the record at `module_index` of module `module` from the device.
  HRESULT Delete(LONG module, LONG module_index);

  /// The agent's text for `code`, in its language; the code in hexadecimal when it has none.
  std::string ResultText(HRESULT code);

  /// The number of modules the agent reports, or nothing when it does not tell.
  std::optional<LONG> ModuleCount();

 private:
  AgentHost(ComPtr<ISMSComponent> component, ComPtr<ISMSProvider> provider,
            ComPtr<ISMSAgent> agent);

  HRESULT SendXml(LONG module, std::u16string_view request, BStr* state);
  HRESULT ReceiveXml(LONG module, BStr* records);

  ComPtr<ISMSComponent> component_;
  ComPtr<ISMSProvider> provider_;  // null: messages go through agent_
  ComPtr<ISMSAgent> agent_;        // may be null when the provider carries the messages
};

/// The text of `code` from the gateway's own message tables (for failures that happen
/// before there is an agent to ask); the hexadecimal form when none has it.
std::string GatewayResultText(HRESULT code);

/// "text [C700000A]": a result's text followed by its code, for the log.
std::string DescribeResult(HRESULT code, std::string_view text);
