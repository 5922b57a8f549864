// The interfaces every agent and action offers, with their identifiers. The virtual
// functions are declared in slot order: hosts built against this order call through it.
#pragma once

#include <cstdint>

#include "platform/bstr.h"
#include "platform/unknown.h"

// Its nine methods take the first slots after those of IUnknown; ISMSAgentDual repeats them in the
// same order, so one implementation can serve either layout.
struct ISMSComponent : IUnknown {
  // The identifier a caller must name when asking an object for this interface.
  static constexpr IID iid = MakeGuid("{8D61D4D9-24C6-42EA-A0C8-07E7D2044BC7}");
  virtual HRESULT GetName(BSTR* pbsName) = 0;
  virtual HRESULT GetClassName(BSTR* pbsClassName) = 0;
  virtual HRESULT GetClassInfo(BSTR* pbsClassInfo) = 0;
  // Any code may be passed in: ResultInfoOut answers the last-error code from stored text and
  // looks up every other code.
  virtual HRESULT GetResultInfo(HRESULT hResult, BSTR* pbsStr) = 0;
  virtual HRESULT GetLangID(LONG* pLangID) = 0;
  // ChangeLanguage treats LANG_ENGLISH_US as English and every other value as Russian.
  virtual HRESULT SetLangID(LONG LangID) = 0;
  virtual HRESULT GetConfigStr(BSTR* pbsCfgStr) = 0;
  virtual HRESULT SetConfigStr(BSTR bsCfgStr) = 0;
  /// `hParentWnd` carries a window handle (a QWidget* or 0).
  virtual HRESULT ShowConfigDlg(std::intptr_t hParentWnd, LONG Flags) = 0;

 protected:
  // Protected and non-virtual, so no caller can delete an object through an interface pointer.
  ~ISMSComponent() = default;
};

// The agent methods alone, in the same order they take after the component methods in
// ISMSAgentDual.
struct ISMSAgent : IUnknown {
  static constexpr IID iid = MakeGuid("{54B121C7-2E50-4F25-B426-2E8CFFAA3F25}");
  virtual HRESULT Connect(BSTR bsCfgStr, LONG Flag) = 0;
  virtual HRESULT Disconnect(LONG Cause) = 0;
  // The only agent method with both an input text and an output text.
  virtual HRESULT MsgSend(LONG nModule, BSTR bsSendMsgXML, BSTR* pbsStateMsgXML) = 0;
  virtual HRESULT MsgSendDelete(LONG nModule, LONG nIndex) = 0;
  virtual HRESULT MsgReceive(LONG nModule, BSTR* pbsMsgXML) = 0;
  virtual HRESULT MsgReceiveDelete(LONG nModule, LONG nIndex) = 0;
  virtual HRESULT ExecCommand(BSTR bsCommand, BSTR* pbsAnswer) = 0;
  virtual HRESULT GetAgentID(BSTR* pbsID) = 0;
  virtual HRESULT GetAgentInfo(BSTR* pbsInfoXML) = 0;
  virtual HRESULT GetModuleCount(LONG* nCount) = 0;
  virtual HRESULT GetModuleInfo(LONG nModule, BSTR* pbsInfoXML) = 0;

 protected:
  ~ISMSAgent() = default;
};

/// The agents' default interface: the component methods, then the agent methods, after
/// the four dispatch slots. Dispatch identifiers run 1 to 20 in this order.
struct ISMSAgentDual : IDispatch {
  // A separate identifier from ISMSAgent and ISMSComponent, although its slots hold the methods of
  // both.
  static constexpr IID iid = MakeGuid("{E541DCF1-0A89-499C-83E6-8B5D560E912C}");
  // The component methods again, with the same signatures, so the overrides in ISMSComponentImpl
  // fill these slots too.
  virtual HRESULT GetName(BSTR* pbsName) = 0;
  virtual HRESULT GetClassName(BSTR* pbsClassName) = 0;
  virtual HRESULT GetClassInfo(BSTR* pbsClassInfo) = 0;
  virtual HRESULT GetResultInfo(HRESULT hResult, BSTR* pbsStr) = 0;
  virtual HRESULT GetLangID(LONG* pLangID) = 0;
  virtual HRESULT SetLangID(LONG LangID) = 0;
  virtual HRESULT GetConfigStr(BSTR* pbsCfgStr) = 0;
  virtual HRESULT SetConfigStr(BSTR bsCfgStr) = 0;
  virtual HRESULT ShowConfigDlg(std::intptr_t hParentWnd, LONG Flags) = 0;
  // The agent methods start here with dispatch identifier 10 and end with GetModuleInfo at 20.
  virtual HRESULT Connect(BSTR bsCfgStr, LONG Flag) = 0;
  virtual HRESULT Disconnect(LONG Cause) = 0;
  virtual HRESULT MsgSend(LONG nModule, BSTR bsSendMsgXML, BSTR* pbsStateMsgXML) = 0;
  virtual HRESULT MsgSendDelete(LONG nModule, LONG nIndex) = 0;
  virtual HRESULT MsgReceive(LONG nModule, BSTR* pbsMsgXML) = 0;
  virtual HRESULT MsgReceiveDelete(LONG nModule, LONG nIndex) = 0;
  virtual HRESULT ExecCommand(BSTR bsCommand, BSTR* pbsAnswer) = 0;
  virtual HRESULT GetAgentID(BSTR* pbsID) = 0;
  virtual HRESULT GetAgentInfo(BSTR* pbsInfoXML) = 0;
  virtual HRESULT GetModuleCount(LONG* nCount) = 0;
  virtual HRESULT GetModuleInfo(LONG nModule, BSTR* pbsInfoXML) = 0;

 protected:
  ~ISMSAgentDual() = default;
};

/// The message-carrying interface some hosts drive agents through.
struct ISMSProvider : IUnknown {
  // A separate contract: its methods carry the suffix 2, and none of its slots line up with those
  // of ISMSAgent.
  static constexpr IID iid = MakeGuid("{70F02500-8F38-485F-9A00-2575AF1A7568}");
  virtual HRESULT Connect2(BSTR bsConnXML) = 0;
  virtual HRESULT Disconnect2() = 0;
  virtual HRESULT Send2(LONG nModule, BSTR* pbsMsgXML) = 0;
  virtual HRESULT Receive2(LONG nModule, BSTR* pbsMsgXML) = 0;
  virtual HRESULT Delete2(LONG nModule, LONG nIndex) = 0;
  // Unlike ShowConfigDlg, this dialog method has an out-parameter, pbsConnXML, for a result text.
  virtual HRESULT ShowConnDlg2(std::intptr_t hParentWnd, LONG ShowFlags, BSTR* pbsConnXML) = 0;
  // Same shape as GetResultInfo: a result code goes in and a text comes out.
  virtual HRESULT GetErrorInfo2(HRESULT hError, BSTR* pbsStr) = 0;
  virtual HRESULT GetSIMCount2(LONG* nCount) = 0;
  virtual HRESULT GetConnXML2(BSTR* pbsConnXML) = 0;
  virtual HRESULT SendCommand2(BSTR bsCommand, BSTR* pbsAnswer) = 0;

 protected:
  ~ISMSProvider() = default;
};

/// The outgoing interface a host may subscribe; the agents accept subscriptions and
/// never call it.
struct ISMSAgentEvents : IDispatch {
  // Only the identifier is declared; any call on this interface has to go through the IDispatch
  // slots it inherits.
  static constexpr IID iid = MakeGuid("{5E4FB868-22A1-4554-991A-345BC1728F44}");

 protected:
  ~ISMSAgentEvents() = default;
};

struct ISMSAction : IUnknown {
  static constexpr IID iid = MakeGuid("{5A1D10E6-7D6B-4392-A803-DE74F4BAD7E0}");
  // Four inputs and one output: pbsMsgXML is the only out-parameter.
  virtual HRESULT Execute(IUnknown* pUnk, BSTR bsCfgStr, LONG nTimeout, BSTR* pbsMsgXML) = 0;

 protected:
  ~ISMSAction() = default;
};
