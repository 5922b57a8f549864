// The agent host: creation by class identifier with its failures, the choice of the
// interface that carries messages, failures of a misbehaving agent kept inside, and the
// whole call surface against the real AT phone agent and the simulator.
#include "gateway/devices/agent_host.h"

#include <gtest/gtest.h>

#include <new>

#include "core/com_object.h"
#include "core/result_codes.h"
#include "gateway/devices/tests/device_test_support.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

// ---- creation by class identifier ---------------------------------------------------------

TEST(AgentHostCreate, RefusesWhatIsNoRegisteredAgent) {
  // The registry is this test's own temporary one, so no agent class is registered in it; that is
  // what makes the well-formed identifier below fail as not registered.
  TempDir dir;
  ScopedTestRegistry registry(dir.path().string());
  struct Case {
    const char* clsid;
    HRESULT expected;
  };
  // Each case pairs an identifier with the code Create must return: the empty string and the
  // identifier without braces fail as malformed class strings, while the well-formed AT phone
  // identifier fails only because nothing registered it.
  const Case cases[] = {
      {"", CO_E_CLASSSTRING},
      {"3E9879F3-9C54-4E2D-8967-557C8CC08A79", CO_E_CLASSSTRING},  // braces missing
      {kATPhoneClass, REGDB_E_CLASSNOTREG},                         // nobody registered it
  };
  for (const Case& c : cases) {
    std::unique_ptr<AgentHost> host;
    EXPECT_EQ(AgentHost::Create(c.clsid, 1033, &host), c.expected) << c.clsid;
    // Every failure must also leave the out parameter empty, so a caller can rely on the pointer
    // alone.
    EXPECT_EQ(host, nullptr);
  }
  // The gateway has a text of its own for the not-registered code, so a logged creation failure is
  // not just a number.
  EXPECT_NE(GatewayResultText(REGDB_E_CLASSNOTREG), "");
}

// ---- interface choice and failures inside the agent ----------------------------------------

/// What a fake offers and how it behaves.
struct FakeBehaviour {
  // These two flags decide which message interfaces InterfaceFor hands out; turning both off gives
  // an object with no message interface at all.
  bool offers_provider = true;
  bool offers_agent = true;
  // When set, every call that goes through Note throws std::bad_alloc after being recorded, to
  // show that the host turns an escaping exception into a result code.
  bool throws = false;
  std::u16string state;        // text Send answers; empty: echo the request
  std::u16string received;     // text Receive answers
  std::vector<std::string> calls;  // "Connect2", "MsgSend", ... in call order
  // Records what SetLangID received, so a test can check that the language given to FromObject
  // reached the agent.
  LONG lang_id = 0;
};

/// An agent whose every answer `behaviour` decides and that records which methods ran.
class FakeAgent : public ComObject<ISMSComponent, ISMSAgent, ISMSProvider> {
 public:
  // Holds a reference, so the behaviour must outlive the fake, and any change a test makes after
  // creation applies to the very next call.
  explicit FakeAgent(FakeBehaviour& behaviour) : b_(behaviour) {}

  // ISMSComponent
  HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetClassName(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetClassInfo(BSTR*) override { return E_NOTIMPL; }
  // Every code gets the same text, which lets the route test see that ResultText reads through to
  // the agent on every route.
  HRESULT GetResultInfo(HRESULT, BSTR* text) override { return Text(u"fake text", text); }
  HRESULT GetLangID(LONG*) override { return E_NOTIMPL; }
  HRESULT SetLangID(LONG lang) override { b_.lang_id = lang; return S_OK; }
  HRESULT GetConfigStr(BSTR*) override { return E_NOTIMPL; }
  HRESULT SetConfigStr(BSTR) override { return E_NOTIMPL; }
  HRESULT ShowConfigDlg(std::intptr_t, LONG) override { return E_NOTIMPL; }
  // ISMSAgent
  HRESULT Connect(BSTR, LONG) override { return Note("Connect", S_OK); }
  HRESULT Disconnect(LONG) override { return Note("Disconnect", S_OK); }
  // With no state set, MsgSend echoes the request back, matching Send2, which leaves its in/out
  // string untouched in that case.
  HRESULT MsgSend(LONG, BSTR in, BSTR* out) override {
    Note("MsgSend", S_OK);
    return Text(b_.state.empty() ? BstrView(in) : b_.state, out);
  }
  HRESULT MsgSendDelete(LONG, LONG) override { return SMS_E_NOT_CONNECTED; }
  HRESULT MsgReceive(LONG, BSTR* out) override { Note("MsgReceive", S_OK); return Text(b_.received, out); }
  HRESULT MsgReceiveDelete(LONG, LONG) override { return Note("MsgReceiveDelete", S_OK); }
  HRESULT ExecCommand(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetAgentID(BSTR*) override { return E_NOTIMPL; }
  HRESULT GetAgentInfo(BSTR*) override { return E_NOTIMPL; }
  // The two counts differ (2 here, 32 in GetSIMCount2) so the route test can tell which interface
  // ModuleCount asked.
  HRESULT GetModuleCount(LONG* count) override { *count = 2; return S_OK; }
  HRESULT GetModuleInfo(LONG, BSTR*) override { return E_NOTIMPL; }
  // ISMSProvider
  HRESULT Connect2(BSTR) override { return Note("Connect2", S_OK); }
  HRESULT Disconnect2() override { return Note("Disconnect2", S_OK); }
  // Send2 uses one string for both request and answer, so the request is freed before the state
  // text replaces it.
  HRESULT Send2(LONG, BSTR* in_out) override {
    Note("Send2", S_OK);
    if (b_.state.empty()) return S_OK;
    SysFreeString(*in_out);
    *in_out = BstrFromView(b_.state);
    return S_OK;
  }
  HRESULT Receive2(LONG, BSTR* out) override { Note("Receive2", S_OK); return Text(b_.received, out); }
  HRESULT Delete2(LONG, LONG) override { return Note("Delete2", S_OK); }
  HRESULT ShowConnDlg2(std::intptr_t, LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetErrorInfo2(HRESULT, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetSIMCount2(LONG* count) override { *count = 32; return S_OK; }
  HRESULT GetConnXML2(BSTR*) override { return E_NOTIMPL; }
  HRESULT SendCommand2(BSTR, BSTR*) override { return E_NOTIMPL; }

 private:
  // IUnknown and ISMSComponent are always answered; each message interface is answered only when
  // the behaviour offers it, and that is how a test picks the route.
  void* InterfaceFor(REFIID riid) override {
    if (riid == IUnknown::iid || riid == ISMSComponent::iid) return static_cast<ISMSComponent*>(this);
    if (riid == ISMSAgent::iid && b_.offers_agent) return static_cast<ISMSAgent*>(this);
    if (riid == ISMSProvider::iid && b_.offers_provider) return static_cast<ISMSProvider*>(this);
    return nullptr;
  }
  // The call is recorded before the throw, so calls still lists a method that threw.
  HRESULT Note(const char* call, HRESULT result) {
    b_.calls.push_back(call);
    if (b_.throws) throw std::bad_alloc();
    return result;
  }
  static HRESULT Text(std::u16string_view text, BSTR* out) {
    *out = BstrFromView(text);
    return S_OK;
  }

  FakeBehaviour& b_;
};

// Builds the fake as a COM object and wraps it through FromObject, with no registry involved; the
// host is null on failure and FromObject's code goes to *result.
std::unique_ptr<AgentHost> HostOf(FakeBehaviour& behaviour, HRESULT* result) {
  ComPtr<IUnknown> object;
  CreateComObject<FakeAgent>(IUnknown::iid, object.PutVoid(), behaviour);
  std::unique_ptr<AgentHost> host;
  *result = AgentHost::FromObject(object, 1033, &host);
  return host;
}

/// A batch of `count` messages to +7916.
void FillBatch(CSMSList& batch, int count) {
  for (int i = 0; i < count; ++i) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = u"+7916";
    batch.Add(std::move(message));
  }
}

// Builds the state document an agent would answer: count records, each carrying errcode, process 2
// and handle, written by CSMSList itself so it has the shape the host reads back.
std::u16string StateText(int count, HRESULT errcode, std::uint8_t handle) {
  CSMSList list;
  FillBatch(list, count);
  for (std::size_t i = 0; i < list.Count(); ++i) {
    list.At(i)->errcode = errcode;
    // A non-zero process is what DeviceWorker::SendOne takes as an attempt the device answered.
    list.At(i)->process = 2;
    list.At(i)->handle = handle;
  }
  std::u16string text;
  list.SaveXml(&text);
  return text;
}

TEST(AgentHostRoute, ProviderCarriesTheMessagesWhenOffered) {
  struct Case {
    bool provider;
    bool agent;
    AgentHost::Route route;
    std::vector<std::string> calls;
    LONG modules;
  };
  // The provider carries the messages whenever it is offered, even when the agent is offered too,
  // and only that interface's methods appear in calls; ModuleCount gives 2 whenever the agent is
  // offered and 32 only for the provider alone.
  const Case cases[] = {
      {true, true, AgentHost::Route::kProvider, {"Connect2", "Send2", "Receive2", "Delete2", "Disconnect2"}, 2},
      {true, false, AgentHost::Route::kProvider, {"Connect2", "Send2", "Receive2", "Delete2", "Disconnect2"}, 32},
      {false, true, AgentHost::Route::kAgent, {"Connect", "MsgSend", "MsgReceive", "MsgReceiveDelete", "Disconnect"}, 2},
  };
  for (const Case& c : cases) {
    FakeBehaviour behaviour;
    behaviour.offers_provider = c.provider;
    behaviour.offers_agent = c.agent;
    // Handle 42 for the send state and 9 for the received record keep the two answers apart.
    behaviour.state = StateText(1, S_OK, 42);
    behaviour.received = StateText(1, S_OK, 9);
    HRESULT created = E_FAIL;
    auto host = HostOf(behaviour, &created);
    ASSERT_EQ(created, S_OK);
    EXPECT_EQ(behaviour.lang_id, 1033);
    EXPECT_EQ(host->route(), c.route);

    CSMSList batch;
    FillBatch(batch, 1);
    CSMSList records;
    EXPECT_EQ(host->Connect("<SMSAGENT/>"), S_OK);
    EXPECT_EQ(host->Send(1, batch), S_OK);
    EXPECT_EQ(batch.At(0)->handle, 42);  // the state record replaced the request
    EXPECT_EQ(host->Receive(1, records), S_OK);
    EXPECT_EQ(records.Count(), 1u);
    EXPECT_EQ(host->Delete(1, 3), S_OK);
    EXPECT_EQ(host->Disconnect(), S_OK);
    EXPECT_EQ(behaviour.calls, c.calls);
    EXPECT_EQ(host->ModuleCount(), c.modules);
    EXPECT_EQ(host->ResultText(E_FAIL), "fake text");
  }
}

// An object that offers neither message interface is refused with E_NOINTERFACE, and no host is
// returned.
TEST(AgentHostRoute, ObjectWithoutMessageInterfaceIsNoAgent) {
  FakeBehaviour behaviour;
  behaviour.offers_provider = false;
  behaviour.offers_agent = false;
  HRESULT created = S_OK;
  EXPECT_EQ(HostOf(behaviour, &created), nullptr);
  EXPECT_EQ(created, E_NOINTERFACE);
}

TEST(AgentHostFailures, AgentAnswersThatDoNotFitBecomeCodes) {
  FakeBehaviour behaviour;
  HRESULT created = E_FAIL;
  auto host = HostOf(behaviour, &created);
  ASSERT_EQ(created, S_OK);

  CSMSList batch;
  FillBatch(batch, 2);
  // A state document whose record count differs from the batch (here 1 record for 2 messages), or
  // that holds no records at all, is reported as SMS_E_XML.
  behaviour.state = StateText(1, S_OK, 1);  // one state record for two messages
  EXPECT_EQ(host->Send(1, batch), SMS_E_XML);
  behaviour.state = u"<messages/>";
  EXPECT_EQ(host->Send(1, batch), SMS_E_XML);

  CSMSList records;
  behaviour.received = u"not xml";
  EXPECT_EQ(host->Receive(1, records), SMS_E_XML);
  // Text that is not XML is SMS_E_XML, while a well-formed document with no records is S_FALSE,
  // meaning nothing was received.
  behaviour.received = StateText(0, S_OK, 0);  // an empty document counts as nothing
  EXPECT_EQ(host->Receive(1, records), S_FALSE);

  // From here on each call throws std::bad_alloc; the host returns E_OUTOFMEMORY instead of
  // letting the exception out.
  behaviour.throws = true;
  EXPECT_EQ(host->Connect("<SMSAGENT/>"), E_OUTOFMEMORY);
  EXPECT_EQ(host->Receive(1, records), E_OUTOFMEMORY);
  EXPECT_EQ(host->Disconnect(), E_OUTOFMEMORY);
}

// ---- the real agent against the simulator ---------------------------------------------------

TEST(AgentHostWithModem, SendsReceivesAndDeletesThroughTheModem) {
  TempDir dir;
  ScopedTestRegistry registry(dir.path().string());
  const auto link = dir.path() / "modem";
  DeviceSimProcess sim(link, dir.path() / "sim.jsonl", dir.path() / "spool");
  ASSERT_TRUE(sim.Ready());
  // The modem is registered only once the simulator's link exists, and that link is the path the
  // port name is mapped to.
  RegisterModem(link);

  std::unique_ptr<AgentHost> host;
  ASSERT_EQ(AgentHost::Create(kATPhoneClass, 1033, &host), S_OK);
  EXPECT_EQ(host->route(), AgentHost::Route::kProvider);
  EXPECT_EQ(host->ModuleCount(), 1);
  const std::string text = host->ResultText(SMS_E_NOT_CONNECTED);
  EXPECT_NE(text, "");
  EXPECT_NE(text, "C700000A");  // a real text, not the code

  CSMSList records;
  // Before Connect, Receive fails with not-connected; a second Connect on a live link answers
  // S_FALSE.
  EXPECT_EQ(host->Receive(1, records), SMS_E_NOT_CONNECTED);
  ASSERT_EQ(host->Connect(kSimAgentConfig), S_OK);
  EXPECT_EQ(host->Connect(kSimAgentConfig), S_FALSE);  // still answers

  CSMSList batch;
  FillBatch(batch, 1);
  batch.At(0)->sms_text = u"Hi";
  ASSERT_EQ(host->Send(1, batch), S_OK);
  EXPECT_EQ(batch.At(0)->errcode, S_OK);
  // The simulator numbers its first accepted submit kFirstReference, and the agent writes that
  // reference into the request's handle.
  EXPECT_EQ(batch.At(0)->handle, kFirstReference);
  EXPECT_EQ(sim.Count("submit_accepted"), 1);

  // The record arrives only after the simulator's report delay, so Receive is polled for up to 30
  // seconds instead of being called once.
  ASSERT_TRUE(telvane::test::WaitUntil([&] { return host->Receive(1, records) == S_OK; }, 30s));
  ASSERT_EQ(records.Count(), 1u);
  EXPECT_EQ(records.At(0)->type, 5);
  // The received record carries the same reference as the submit, which ties it to that send.
  EXPECT_EQ(records.At(0)->handle, kFirstReference);
  // Deleting by the record's own module_index removes it, so the next Receive finds nothing and
  // answers S_FALSE.
  EXPECT_EQ(host->Delete(1, records.At(0)->module_index), S_OK);
  EXPECT_EQ(sim.Count("message_deleted"), 1);
  EXPECT_EQ(host->Receive(1, records), S_FALSE);
  EXPECT_EQ(host->Disconnect(), S_OK);
}

}  // namespace
