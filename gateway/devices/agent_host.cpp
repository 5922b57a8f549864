/*
 * Wraps an agent object so the gateway drives it through one set of calls. Create makes the object
 * by class identifier, and FromObject checks its interfaces and builds the host. Each message call
 * uses the provider interface when there is one, otherwise the agent interface. Guarded turns
 * exceptions into result codes, so none escapes a public call.
 */
#include "gateway/devices/agent_host.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "core/result_codes.h"
#include "platform/com_create.h"
#include "platform/guid.h"
#include "platform/result_text.h"
#include "platform/utf.h"

namespace {

/// Runs `call`, turning anything thrown on our side of the boundary into a result code.
template <class Call>
HRESULT Guarded(Call&& call) noexcept {
  // Wraps the body of each public call. SendXml and ReceiveXml run inside the guard of Send and
  // Receive.
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return SMS_E_UNEXPECTED;
  }
}

/// Reads `text` into `list`; a list the agent wrote must always read back.
HRESULT ReadList(const BStr& text, CSMSList& list) {
  return FAILED(list.LoadXml(text.View())) ? SMS_E_XML : S_OK;
}

}  // namespace

std::string GatewayResultText(HRESULT code) {
  try {
    std::u16string text;
    LookupResultText(code, 0, &text);
    return Utf8FromUtf16(text);
  } catch (...) {
    // Any exception during lookup or conversion yields an empty string.
    return {};
  }
}

std::string DescribeResult(HRESULT code, std::string_view text) {
  // Eight hex digits plus the terminator fit in 16 bytes; E_FAIL prints as 80004005.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
  return std::string(text) + " [" + hex + "]";
}

AgentHost::AgentHost(ComPtr<ISMSComponent> component, ComPtr<ISMSProvider> provider,
                     ComPtr<ISMSAgent> agent)
    : component_(std::move(component)), provider_(std::move(provider)), agent_(std::move(agent)) {}

AgentHost::~AgentHost() = default;

HRESULT AgentHost::Create(std::string_view clsid_text, LONG lang_id,
                          std::unique_ptr<AgentHost>* host) {
  if (!host) return E_POINTER;
  // Cleared first so that every failure path below leaves *host empty.
  host->reset();
  return Guarded([&] {
    const std::optional<CLSID> clsid = ParseGuid(clsid_text);
    if (!clsid) return CO_E_CLASSSTRING;
    ComPtr<IUnknown> object;
    const HRESULT created =
        CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid, object.PutVoid());
    if (FAILED(created)) return created;
    return FromObject(object, lang_id, host);
  });
}

HRESULT AgentHost::FromObject(const ComPtr<IUnknown>& object, LONG lang_id,
                              std::unique_ptr<AgentHost>* host) {
  if (!host) return E_POINTER;
  host->reset();
  return Guarded([&] {
    ComPtr<ISMSComponent> component;
    ComPtr<ISMSProvider> provider;
    ComPtr<ISMSAgent> agent;
    // ISMSComponent is required, and at least one of provider and agent must be present, so calls
    // that fall back to agent_ when provider_ is null always have an object.
    if (FAILED(object.As(component))) return E_NOINTERFACE;
    object.As(provider);
    object.As(agent);
    if (!provider && !agent) return E_NOINTERFACE;
    // The language is set before the host exists, and its result is not checked.
    component->SetLangID(lang_id);
    host->reset(new AgentHost(std::move(component), std::move(provider), std::move(agent)));
    return S_OK;
  });
}

HRESULT AgentHost::Connect(std::string_view parameters) {
  return Guarded([&] {
    const BStr text = BStr::FromUtf8(parameters);
    return provider_ ? provider_->Connect2(text.Get()) : agent_->Connect(text.Get(), 0);
  });
}

HRESULT AgentHost::Disconnect() {
  return Guarded([&] { return provider_ ? provider_->Disconnect2() : agent_->Disconnect(0); });
}

HRESULT AgentHost::SendXml(LONG module, std::u16string_view request, BStr* state) {
  if (provider_) {
    *state = BStr(request);
    // Send2 reads the request from the same string it answers in. Ownership passes to the
    // provider, and Reset takes back whatever string it leaves there.
    BSTR in_out = state->Detach();
    const HRESULT result = provider_->Send2(module, &in_out);
    state->Reset(in_out);
    return result;
  }
  const BStr input(request);
  return agent_->MsgSend(module, input.Get(), state->Put());
}

HRESULT AgentHost::Send(LONG module, CSMSList& batch) {
  return Guarded([&] {
    std::u16string request;
    if (FAILED(batch.SaveXml(&request))) return SMS_E_XML;
    // Counted before the list is reloaded from the agent's answer, so a state text with more or
    // fewer records is rejected.
    const std::size_t sent = batch.Count();
    BStr state;
    const HRESULT result = SendXml(module, request, &state);
    if (FAILED(result)) return result;
    if (FAILED(ReadList(state, batch)) || batch.Count() != sent) return SMS_E_XML;
    return result;
  });
}

HRESULT AgentHost::ReceiveXml(LONG module, BStr* records) {
  return provider_ ? provider_->Receive2(module, records->Put())
                   : agent_->MsgReceive(module, records->Put());
}

HRESULT AgentHost::Receive(LONG module, CSMSList& records) {
  return Guarded([&] {
    // Emptied first, so nothing from before the call survives a failed receive.
    records.Clear();
    BStr text;
    const HRESULT result = ReceiveXml(module, &text);
    // Anything but S_OK, including an S_FALSE from the agent, is returned without reading any
    // text.
    if (result != S_OK) return result;
    if (FAILED(ReadList(text, records))) return SMS_E_XML;
    return records.Count() == 0 ? S_FALSE : S_OK;
  });
}

HRESULT AgentHost::Delete(LONG module, LONG module_index) {
  return Guarded([&] {
    return provider_ ? provider_->Delete2(module, module_index)
                     : agent_->MsgReceiveDelete(module, module_index);
  });
}

std::string AgentHost::ResultText(HRESULT code) {
  BStr text;
  const HRESULT result = Guarded([&] { return component_->GetResultInfo(code, text.Put()); });
  // Falls back to the gateway's own tables when the agent fails or has no text.
  if (FAILED(result) || text.View().empty()) return GatewayResultText(code);
  return text.Utf8();
}

std::optional<LONG> AgentHost::ModuleCount() {
  LONG count = 0;
  const HRESULT result = Guarded([&] {
    // Unlike the message calls, this asks ISMSAgent first and uses the provider's SIM count only
    // when there is no agent.
    return agent_ ? agent_->GetModuleCount(&count) : provider_->GetSIMCount2(&count);
  });
  if (FAILED(result)) return std::nullopt;
  return count;
}
