// The frame every device agent is built on. A concrete agent derives from CSMSAgentFrame,
// passes its resources and class identifier, and fills in the device hooks of AgentHooks
// (ModuleCount, AdjustSerialSettings, InitDevice, CheckDevice, CanReceive, Login,
// SetupFormat, SelectStorage, BeforeClose, ReceiveMessages, SendMessage, DeleteMessage;
// LoadConfigText and StoreConfigText have defaults here). The frame offers ISMSAgentDual,
// ISMSAgent, ISMSComponent, ISMSProvider, a connection-point container for ISMSAgentEvents
// and IProvideClassInfo2. The agent methods reach the provider as the class's routing
// table says (agent_routing.h); ExecCommand always goes to SendCommand2 per token (split at
// ';' and spaces).
//
// MsgSend hands the caller's list back as it stands whatever the result: with each
// message's outcome once it was sent, unchanged when it never got that far.
//
// Every method runs inside Guarded. The device methods (Connect2, Disconnect2, Send2,
// Receive2, Delete2, SendCommand2, GetConnXML2 and their ISMSAgent twins) also hold the
// agent's own lock, so two threads calling one instance take turns instead of mixing
// their conversations. The lock is recursive: a hook may call back into the agent.
//
// Diagnostics log: with `diag_log` set, the link logs to the agent's library path with the
// extension "log" (TelvaneModem.so -> TelvaneModem.log). An installation whose library
// folder is read-only sets the machine registry value Software\ZERODOR\TELVANE.3
// "LogFolder" (text) to the folder the log file should go to instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "agentframe/agent_connection_point.h"
#include "agentframe/agent_routing.h"
#include "agentframe/sms_provider_impl.h"
#include "core/sms_component.h"
#include "platform/connection_points.h"

class CSMSAgentFrame
    : public ISMSComponentImpl<ISMSAgentDual, ISMSAgent, ISMSComponent, ISMSProvider,
                               IConnectionPointContainer, IProvideClassInfo2>,
      protected ISMSProviderImpl {
 public:
  /// The agent's class identifier.
  const CLSID& ClassId() const { return class_id_; }

  // IDispatch: not offered on this platform; each slot answers E_NOTIMPL.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, char16_t** names, UINT count, LCID locale,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override;

  // ISMSAgent and the agent half of ISMSAgentDual (one body serves both).
  HRESULT Connect(BSTR bsCfgStr, LONG Flag) override;
  HRESULT Disconnect(LONG Cause) override;
  HRESULT MsgSend(LONG nModule, BSTR bsSendMsgXML, BSTR* pbsStateMsgXML) override;
  HRESULT MsgSendDelete(LONG nModule, LONG nIndex) override;
  HRESULT MsgReceive(LONG nModule, BSTR* pbsMsgXML) override;
  HRESULT MsgReceiveDelete(LONG nModule, LONG nIndex) override;
  HRESULT ExecCommand(BSTR bsCommand, BSTR* pbsAnswer) override;
  HRESULT GetAgentID(BSTR* pbsID) override;
  HRESULT GetAgentInfo(BSTR* pbsInfoXML) override;
  HRESULT GetModuleCount(LONG* nCount) override;
  HRESULT GetModuleInfo(LONG nModule, BSTR* pbsInfoXML) override;

  // ISMSProvider.
  HRESULT Connect2(BSTR bsConnXML) override;
  HRESULT Disconnect2() override;
  HRESULT Send2(LONG nModule, BSTR* pbsMsgXML) override;
  HRESULT Receive2(LONG nModule, BSTR* pbsMsgXML) override;
  HRESULT Delete2(LONG nModule, LONG nIndex) override;
  HRESULT ShowConnDlg2(std::intptr_t hParentWnd, LONG ShowFlags, BSTR* pbsConnXML) override;
  HRESULT GetErrorInfo2(HRESULT hError, BSTR* pbsStr) override;
  HRESULT GetSIMCount2(LONG* nCount) override;
  HRESULT GetConnXML2(BSTR* pbsConnXML) override;
  HRESULT SendCommand2(BSTR bsCommand, BSTR* pbsAnswer) override;

  // IConnectionPointContainer: one point, for ISMSAgentEvents.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IProvideClassInfo2: no type information (E_NOTIMPL); GetGUID names ISMSAgentEvents.
  using ISMSComponentImpl::GetClassInfo;
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;

 protected:
  /// `resources.module_file` names the agent's library (tests point it elsewhere; empty
  /// means the library this frame is linked into); `class_id` is the agent's class;
  /// `routing` what its provider serves.
  CSMSAgentFrame(ComponentResources resources, const CLSID& class_id, AgentRouting routing);
  ~CSMSAgentFrame() override;

  /// The text GetAgentInfo answers; "<INFO/>" unless the agent asks its device.
  virtual std::u16string AgentInfo();

  /// The component's configuration text, as GetConfigStr gives it.
  std::u16string LoadConfigText() override;
  /// Applies a configuration text as SetConfigStr does (a rejected text is ignored).
  void StoreConfigText(std::u16string_view text) override;

  /// IUnknown, the four agent interfaces, the container and the class information.
  void* InterfaceFor(REFIID riid) override;

 private:
  /// Runs a device method under the agent's lock and inside Guarded.
  template <class Body>
  HRESULT Device(Body&& body) {
    return Guarded([&] {
      std::lock_guard lock(device_lock_);
      return body();
    });
  }

  /// Send2's body: replaces the list in `*xml` with the sent one.
  HRESULT SendInPlace(LONG nModule, BSTR* xml);
  /// The frame's answer to a message method the class does not route: `past_check` once
  /// the connection check lets it through, else SMS_E_NOT_CONNECTED.
  HRESULT UnroutedMessageCall(HRESULT past_check) const;

  const CLSID class_id_;
  const AgentRouting routing_;
  std::recursive_mutex device_lock_;
  AgentEventsPoint events_;
};
