/*
 * Wraps one agent component for the tool. Create resolves the class from --clsid or the prog id
 * and creates the agent, Connect hands it the configuration, Run maps each step to one agent call,
 * and Disconnect ends the session. Every failure goes through Fail, which writes one line to err
 * and returns false, while the documents the calls return go to out. RunAgentSession stops before
 * any step when creation or connection fails; otherwise it runs every step, even after one has
 * failed, and then disconnects.
 */
#include "tools/agent/agent_session.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "core/sms_interfaces.h"
#include "core/sms_list.h"
#include "platform/codepage.h"
#include "platform/com_create.h"
#include "platform/exit_codes.h"
#include "platform/result_text.h"
#include "platform/utf.h"

namespace {

// For example, E_FAIL gives "0x80004005"; those ten characters and the terminator fit in the
// 16-byte buffer.
std::string Hex(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

class Session {
 public:
  Session(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  bool Create(const AgentCommandLine& line) {
    CLSID clsid{};
    // An explicit class identifier takes precedence over prog_id, which always has a default.
    if (!line.clsid.empty()) {
      const std::optional<GUID> parsed = ParseGuid(line.clsid);
      if (!parsed) return Fail("create", E_INVALIDARG, "not a class identifier: " + line.clsid);
      clsid = *parsed;
    } else if (const HRESULT hr = CLSIDFromProgID(line.prog_id, &clsid); FAILED(hr)) {
      return Fail("create", hr, line.prog_id + " is not registered");
    }
    const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ISMSAgent::iid,
                                        agent_.PutVoid());
    if (FAILED(hr)) return Fail("create", hr);
    // The result of As is not checked, so component_ may stay empty; Fail tests for that before
    // using it.
    agent_.As(component_);
    return true;
  }

  bool Connect(const std::string& config) {
    return Check("connect", agent_->Connect(BStr::FromUtf8(config).Get(), 0));
  }

  void Disconnect() { agent_->Disconnect(0); }

  // module is passed only to the message calls; Info and Exec do not take it.
  bool Run(const AgentStep& step, LONG module) {
    BStr text;
    switch (step.kind) {
      case AgentStep::Kind::Info:
        return Print("info", agent_->GetAgentInfo(text.Put()), text);
      case AgentStep::Kind::Send:
        return Print("send", agent_->MsgSend(module, BStr(OneMessage(step.args)).Get(), text.Put()), text);
      case AgentStep::Kind::Receive:
        return Print("receive", agent_->MsgReceive(module, text.Put()), text);
      case AgentStep::Kind::Delete:
        return Check("delete", agent_->MsgReceiveDelete(module, std::stoi(step.args[0])));
      case AgentStep::Kind::Exec:
        return Print("exec", agent_->ExecCommand(BStr::FromUtf8(step.args[0]).Get(), text.Put()), text);
    }
    // Reached only for a kind outside the enum.
    return false;
  }

 private:
  // A MESSAGES document with one message to `args[0]` with the text `args[1]`.
  static std::u16string OneMessage(const std::vector<std::string>& args) {
    CSMSList list;
    auto message = std::make_unique<CSMSMessage>();
    message->phone = WideFromTerminal(args[0]);
    message->sms_text = WideFromTerminal(args[1]);
    list.Add(std::move(message));
    std::u16string text;
    list.SaveXml(&text);
    return text;
  }

  bool Print(const char* call, HRESULT hr, const BStr& text) {
    // The text is printed even when the call failed, as long as the call filled it.
    if (!text.IsNull()) out_ << TerminalFromWide(text.View()) << '\n';
    return Check(call, hr);
  }

  bool Check(const char* call, HRESULT hr) {
    // Short-circuits, so Fail runs only on failure, and Fail always returns false.
    return SUCCEEDED(hr) || Fail(call, hr);
  }

  bool Fail(const char* call, HRESULT hr, const std::string& detail = {}) {
    std::u16string text;
    BStr info;
    // Before Create has succeeded, component_ is empty and the text comes from LookupResultText.
    if (component_ && SUCCEEDED(component_->GetResultInfo(hr, info.Put())))
      text = info.View();
    else
      LookupResultText(hr, 0, &text);
    err_ << "TelvaneAgent: " << call << " failed: " << Hex(hr) << ' ' << TerminalFromWide(text);
    if (!detail.empty()) err_ << " (" << detail << ')';
    err_ << '\n';
    return false;
  }

  std::ostream& out_;
  std::ostream& err_;
  ComPtr<ISMSAgent> agent_;
  ComPtr<ISMSComponent> component_;
};

}  // namespace

int RunAgentSession(const AgentCommandLine& line, std::ostream& out, std::ostream& err) {
  Session session(out, err);
  if (!session.Create(line) || !session.Connect(line.config)) return kExitFailure;
  bool all_done = true;
  // The step runs before the &&, so one failed step never skips the later ones.
  for (const AgentStep& step : line.steps) all_done = session.Run(step, line.module) && all_done;
  session.Disconnect();
  return all_done ? kExitOk : kExitFailure;
}
