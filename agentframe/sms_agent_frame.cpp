/*
 * Implements the agent's COM-style interfaces on top of overridable frame hooks such as
 * ConnectDevice, SendMessages and ReceiveFromDevice. The older ISMSAgent calls run their
 * ISMSProvider "2" counterparts only when routing_ enables the matching route. Otherwise they
 * return E_NOTIMPL or a default error that depends on the connection check. Most calls run their
 * body as a lambda inside Device or Guarded. One connection point, events_, serves the events
 * interface.
 */
#include "agentframe/sms_agent_frame.h"

#include <array>
#include <optional>
#include <utility>

#include "agentframe/bstr_out.h"
#include "agentframe/command_split.h"
#include "core/result_codes.h"

namespace {

constexpr std::u16string_view kAgentId = u"NONE";
constexpr std::u16string_view kNoInfo = u"<INFO/>";

}  // namespace

CSMSAgentFrame::CSMSAgentFrame(ComponentResources resources, const CLSID& class_id,
                               AgentRouting routing)
    : ISMSComponentImpl(resources),
      ISMSProviderImpl(resources.module_file),
      class_id_(class_id),
      routing_(routing),
      events_(*this) {}

CSMSAgentFrame::~CSMSAgentFrame() = default;

// ---- IDispatch ----

HRESULT CSMSAgentFrame::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT CSMSAgentFrame::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT CSMSAgentFrame::GetIDsOfNames(REFIID, char16_t**, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT CSMSAgentFrame::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
  return E_NOTIMPL;
}

// ---- ISMSAgent / ISMSAgentDual ----

HRESULT CSMSAgentFrame::Connect(BSTR bsCfgStr, LONG) {
  // The flags argument is ignored. An unrouted Connect returns E_NOTIMPL, while a routed one goes
  // through Connect2 and its Device wrapper.
  return routing_.Routes(AgentRoute::Connect) ? Connect2(bsCfgStr) : E_NOTIMPL;
}

HRESULT CSMSAgentFrame::Disconnect(LONG) {
  return routing_.Routes(AgentRoute::Disconnect) ? Disconnect2() : E_NOTIMPL;
}

HRESULT CSMSAgentFrame::MsgSend(LONG nModule, BSTR bsSendMsgXML, BSTR* pbsStateMsgXML) {
  return Device([&] {
    if (!pbsStateMsgXML) return E_POINTER;
    // The caller's copy goes out first, so a list that never got sent comes back as given.
    *pbsStateMsgXML = nullptr;
    // The state result starts as a copy of the send text. A null send text leaves it null, so
    // SendInPlace then returns E_POINTER or SMS_E_NOT_CONNECTED.
    if (bsSendMsgXML)
      if (const HRESULT hr = PutText(BstrView(bsSendMsgXML), pbsStateMsgXML); FAILED(hr))
        return hr;
    return routing_.Routes(AgentRoute::MsgSend) ? SendInPlace(nModule, pbsStateMsgXML)
                                                : UnroutedMessageCall(SMS_E_SEND_DEFAULT);
  });
}

HRESULT CSMSAgentFrame::MsgSendDelete(LONG, LONG) {
  return Device([&] { return UnroutedMessageCall(SMS_E_SEND_DEFAULT); });
}

HRESULT CSMSAgentFrame::MsgReceive(LONG nModule, BSTR* pbsMsgXML) {
  // Receive2 and Delete2 already wrap their work in Device, so the routed path is not wrapped a
  // second time here.
  if (routing_.Routes(AgentRoute::MsgReceive)) return Receive2(nModule, pbsMsgXML);
  return Device([&] { return UnroutedMessageCall(SMS_E_RECEIVE_DEFAULT); });
}

HRESULT CSMSAgentFrame::MsgReceiveDelete(LONG nModule, LONG nIndex) {
  if (routing_.Routes(AgentRoute::MsgReceiveDelete)) return Delete2(nModule, nIndex);
  return Device([&] { return UnroutedMessageCall(SMS_E_RECEIVE_DEFAULT); });
}

// The connection counts only when the ConnectionCheck route is enabled and Link() is true. Without
// that route, every unrouted message call reports SMS_E_NOT_CONNECTED.
HRESULT CSMSAgentFrame::UnroutedMessageCall(HRESULT past_check) const {
  const bool connected = routing_.Routes(AgentRoute::ConnectionCheck) && Link();
  return connected ? past_check : SMS_E_NOT_CONNECTED;
}

HRESULT CSMSAgentFrame::ExecCommand(BSTR bsCommand, BSTR* pbsAnswer) {
  return Device([&] {
    if (!pbsAnswer) return E_POINTER;
    *pbsAnswer = nullptr;
    std::u16string answers;
    // Each piece is sent as its own command line, and the answers are joined in order. The first
    // failure returns at once, drops the answers gathered so far and leaves *pbsAnswer null.
    for (const std::u16string_view piece : SplitCommands(BstrView(bsCommand))) {
      BStr answer;
      if (const HRESULT hr = SendCommandLine(BStr(piece).Get(), answer.Put()); FAILED(hr))
        return hr;
      answers += answer.View();
    }
    return PutText(answers, pbsAnswer);
  });
}

HRESULT CSMSAgentFrame::GetAgentID(BSTR* pbsID) {
  return Guarded([&] { return pbsID ? PutText(kAgentId, pbsID) : E_POINTER; });
}

HRESULT CSMSAgentFrame::GetAgentInfo(BSTR* pbsInfoXML) {
  return Device([&] { return pbsInfoXML ? PutText(AgentInfo(), pbsInfoXML) : E_POINTER; });
}

// Forwards straight to GetSIMCount2, whatever the routing.
HRESULT CSMSAgentFrame::GetModuleCount(LONG* nCount) { return GetSIMCount2(nCount); }

HRESULT CSMSAgentFrame::GetModuleInfo(LONG, BSTR* pbsInfoXML) {
  return Guarded([&] { return pbsInfoXML ? PutText(kNoInfo, pbsInfoXML) : E_POINTER; });
}

// ---- ISMSProvider ----

HRESULT CSMSAgentFrame::Connect2(BSTR bsConnXML) {
  return Device([&] {
    // A null BSTR becomes nullopt rather than a view, so the hook can tell a missing text from an
    // empty one.
    return ConnectDevice(bsConnXML ? std::optional(BstrView(bsConnXML)) : std::nullopt);
  });
}

HRESULT CSMSAgentFrame::Disconnect2() {
  return Device([&] { return DisconnectDevice(); });
}

HRESULT CSMSAgentFrame::Send2(LONG nModule, BSTR* pbsMsgXML) {
  return Device([&] { return SendInPlace(nModule, pbsMsgXML); });
}

HRESULT CSMSAgentFrame::SendInPlace(LONG nModule, BSTR* xml) {
  // A null output pointer is reported as E_POINTER only while a link exists; without one, the
  // caller sees SMS_E_NOT_CONNECTED.
  if (!xml) return Link() ? E_POINTER : SMS_E_NOT_CONNECTED;
  std::optional<std::u16string> state;
  const HRESULT result = SendMessages(nModule, BstrView(*xml), &state);
  // Any state text replaces the caller's string even when sending failed. The new BSTR is built
  // before the old one is freed, so on E_OUTOFMEMORY the caller keeps the text it had.
  if (state) {
    BSTR replaced = BstrFromView(*state);
    if (!replaced) return E_OUTOFMEMORY;
    SysFreeString(std::exchange(*xml, replaced));
  }
  return result;
}

HRESULT CSMSAgentFrame::Receive2(LONG nModule, BSTR* pbsMsgXML) {
  return Device([&] { return ReceiveFromDevice(nModule, pbsMsgXML); });
}

HRESULT CSMSAgentFrame::Delete2(LONG nModule, LONG nIndex) {
  return Device([&] { return DeleteFromDevice(nModule, nIndex); });
}

HRESULT CSMSAgentFrame::ShowConnDlg2(std::intptr_t, LONG, BSTR*) { return E_NOTIMPL; }

HRESULT CSMSAgentFrame::GetErrorInfo2(HRESULT hError, BSTR* pbsStr) {
  return GetResultInfo(hError, pbsStr);
}

HRESULT CSMSAgentFrame::GetSIMCount2(LONG* nCount) {
  return Device([&] {
    if (!nCount) return E_POINTER;
    *nCount = ModuleCount();
    return S_OK;
  });
}

HRESULT CSMSAgentFrame::GetConnXML2(BSTR* pbsConnXML) {
  return Device([&] { return ConnectionText(pbsConnXML); });
}

HRESULT CSMSAgentFrame::SendCommand2(BSTR bsCommand, BSTR* pbsAnswer) {
  return Device([&] { return SendCommandLine(bsCommand, pbsAnswer); });
}

// ---- Connection points and class information ----

HRESULT CSMSAgentFrame::EnumConnectionPoints(IEnumConnectionPoints** points) {
  return Guarded([&] { return EnumerateOnePoint(&events_, points); });
}

HRESULT CSMSAgentFrame::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != ISMSAgentEvents::iid) return CONNECT_E_NOCONNECTION;
  // The caller receives its own reference, so the count is raised before the pointer is handed
  // out.
  events_.AddRef();
  *point = &events_;
  return S_OK;
}

HRESULT CSMSAgentFrame::GetClassInfo(ITypeInfo** info) {
  // The output is cleared even though the call is not implemented, so a caller never sees a stale
  // pointer.
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CSMSAgentFrame::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = ISMSAgentEvents::iid;
  return S_OK;
}

// ---- Frame defaults ----

std::u16string CSMSAgentFrame::AgentInfo() { return std::u16string(kNoInfo); }

std::u16string CSMSAgentFrame::LoadConfigText() {
  BStr text;
  // A failed configuration read yields an empty text rather than an error.
  if (FAILED(ConfigOut(text.Put()))) return {};
  return std::u16string(text.View());
}

void CSMSAgentFrame::StoreConfigText(std::u16string_view text) {
  ApplyConfig(text);  // a rejected text leaves the stored settings; the connection reports it
}

void* CSMSAgentFrame::InterfaceFor(REFIID riid) {
  using Cast = void* (*)(CSMSAgentFrame*);
  // IUnknown and IDispatch both resolve through ISMSAgentDual, so they give the same pointer.
  // IProvideClassInfo resolves through IProvideClassInfo2. The table is built once, on the first
  // call, and an IID not listed yields nullptr.
  static const std::array<std::pair<IID, Cast>, 9> kInterfaces{{
      {IUnknown::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSAgentDual*>(f); }},
      {IDispatch::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSAgentDual*>(f); }},
      {ISMSAgentDual::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSAgentDual*>(f); }},
      {ISMSAgent::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSAgent*>(f); }},
      {ISMSComponent::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSComponent*>(f); }},
      {ISMSProvider::iid, [](CSMSAgentFrame* f) -> void* { return static_cast<ISMSProvider*>(f); }},
      {IConnectionPointContainer::iid,
       [](CSMSAgentFrame* f) -> void* { return static_cast<IConnectionPointContainer*>(f); }},
      {IProvideClassInfo::iid,
       [](CSMSAgentFrame* f) -> void* { return static_cast<IProvideClassInfo2*>(f); }},
      {IProvideClassInfo2::iid,
       [](CSMSAgentFrame* f) -> void* { return static_cast<IProvideClassInfo2*>(f); }},
  }};
  for (const auto& [iid, cast] : kInterfaces)
    if (iid == riid) return cast(this);
  return nullptr;
}
