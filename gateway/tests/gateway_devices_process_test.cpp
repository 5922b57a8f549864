// The gateway's device side as the user runs it: TelvaneGateway, the AT phone agent and
// simulated modems as separate processes over a temporary SQLite database. Sending with its
// states up to the status report, failover between the modules of the default rule,
// receiving, joining the parts of a long message and giving up on a missing part.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gateway/store/message_store.h"
#include "testsupport/gateway_process.h"

namespace {

using namespace gateway_test;
using telvane::test::WaitUntil;

constexpr int32_t kAdministrator = 1;
constexpr int kMessagesServiceThread = reserved_thread::kMessagesServiceType;

class GatewayDevicesProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bed_.Prepare()) << bed_.Problem(); }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- gateway log ---\n" << bed_.GatewayLog();
  }

  /// Queues a message of the administrator to `phone`; its ID.
  int64_t Queue(const std::string& phone, const std::string& text) {
    OutgoingMessage message;
    message.user_id = kAdministrator;
    message.phone = phone;
    message.text = text;
    DbError error;
    EXPECT_TRUE(MessageStore(bed_.Db()).Enqueue(std::span(&message, 1), &error)) << DatabaseErrorText(error);
    return message.id;
  }

  /// A started simulator with a device of the gateway on it; the device's thread ID.
  int DeviceOn(SimLink link, const std::string& name, SimDevice** sim, std::vector<std::string> extra = {}) {
    *sim = bed_.AddSim(link, std::move(extra));
    EXPECT_NE(*sim, nullptr) << bed_.Problem();
    if (*sim == nullptr) return 0;
    const int thread = bed_.AddDevice(name, (*sim)->AgentConfig());
    EXPECT_NE(thread, 0) << bed_.Problem();
    return thread;
  }

  std::string OutColumn(int64_t id, const std::string& column) {
    SqlQuery query(bed_.Db(), "SELECT " + column + " AS V FROM SMS_OUT WHERE ID = :pID");
    query.BindInt(":pID", static_cast<int32_t>(id));
    DbError error;
    if (!query.Exec(&error) || !query.Next()) return "(no row)";
    return query.IsNull("V") ? "(null)" : query.Text("V");
  }

  GatewayBed bed_;
};

TEST_F(GatewayDevicesProcess, SendsAndFollowsTheStatesToTheStatusReport) {
  SimDevice* sim = nullptr;
  // A slow report leaves time to see the state between acceptance and report.
  const int thread = DeviceOn(SimLink::Pty, "Modem", &sim, {"--report-delay", "1500"});
  ASSERT_FALSE(HasFailure());
  const int64_t latin = Queue("+79161234567", "Meeting at 15:30");
  const int64_t cyrillic = Queue("+79035551234", "Встреча в 15:30, зал 2");
  EXPECT_EQ(OutColumn(latin, "PROCESS"), std::to_string(out_process::kQueued));

  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  ASSERT_TRUE(WaitUntil([&] { return OutColumn(cyrillic, "HANDLE") != std::to_string(kNoHandle); }, 30s));
  // Accepted by the network, awaiting its report: still "sending", with a time sent.
  EXPECT_EQ(OutColumn(cyrillic, "PROCESS"), std::to_string(out_process::kSending));
  EXPECT_NE(OutColumn(cyrillic, "TIME_SENT"), "(null)");
  EXPECT_EQ(OutColumn(cyrillic, "TIME_DONE"), "(null)");

  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 2));
  std::set<std::string> handles;
  for (const int64_t id : {latin, cyrillic}) {
    EXPECT_EQ(OutColumn(id, "THREAD_ID"), std::to_string(thread));
    EXPECT_EQ(OutColumn(id, "ERRCODE"), "0");
    EXPECT_NE(OutColumn(id, "TIME_DONE"), "(null)");
    handles.insert(OutColumn(id, "HANDLE"));
  }
  EXPECT_EQ(handles.size(), 2u) << "each message keeps the reference the modem gave it";
  const std::vector<std::string> accepted = sim->Events("submit_accepted");
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_NE(accepted[0].find("\"number\":\"+79161234567\""), std::string::npos) << accepted[0];
  EXPECT_NE(accepted[0].find("Meeting at 15:30"), std::string::npos) << accepted[0];
  EXPECT_NE(accepted[1].find("Встреча в 15:30, зал 2"), std::string::npos) << accepted[1];
  EXPECT_EQ(bed_.StopGateway(), 0);
}

// The device's error 500 is tried three times in all; then the message is finished with
// the device's code and the next one is not held up.
TEST_F(GatewayDevicesProcess, RetriesARefusalBoundedlyAndTheNextMessageGoesOut) {
  constexpr int kAttempts = 3;
  struct Case {
    int refusals;
    int32_t first_process;
  } const cases[] = {{kAttempts - 1, out_process::kDelivered}, {kAttempts, out_process::kFinished}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    GatewayBed bed;
    ASSERT_TRUE(bed.Prepare()) << bed.Problem();
    SimDevice* sim = bed.AddSim(SimLink::Pty, {"--fail-submits", std::to_string(c.refusals)});
    ASSERT_NE(sim, nullptr) << bed.Problem();
    ASSERT_NE(bed.AddDevice("Modem", sim->AgentConfig()), 0) << bed.Problem();
    OutgoingMessage messages[2];
    for (int i = 0; i < 2; ++i) {
      messages[i].user_id = kAdministrator;
      messages[i].phone = "+7916123456" + std::to_string(i);
      messages[i].text = "message " + std::to_string(i);
    }
    DbError error;
    ASSERT_TRUE(MessageStore(bed.Db()).Enqueue(messages, &error)) << DatabaseErrorText(error);
    ASSERT_TRUE(bed.StartGateway()) << bed.Problem();

    ASSERT_TRUE(bed.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS >= 2", 2)) << bed.GatewayLog();
    EXPECT_EQ(bed.Number("SELECT PROCESS AS N FROM SMS_OUT WHERE PHONE = '+79161234560'"), c.first_process);
    EXPECT_EQ(bed.Number("SELECT PROCESS AS N FROM SMS_OUT WHERE PHONE = '+79161234561'"), out_process::kDelivered);
    const bool refused = c.first_process == out_process::kFinished;
    EXPECT_EQ(bed.Number("SELECT COUNT(*) AS N FROM SMS_OUT WHERE ERRCODE <> 0 AND ERRMSG <> ''"), refused ? 1 : 0);
    EXPECT_EQ(sim->Count("submit_refused"), c.refusals);
    EXPECT_EQ(sim->Count("submit_accepted"), refused ? 1 : 2);
  }
}

// Two devices, a modem on a pseudo-terminal and one on TCP, are the two modules of the
// default send rule; the first one is lost and the second takes every message.
TEST_F(GatewayDevicesProcess, FailsOverToTheOtherModuleOfTheDefaultRule) {
  SimDevice* first = nullptr;
  SimDevice* second = nullptr;
  DeviceOn(SimLink::Pty, "First", &first);
  const int second_thread = DeviceOn(SimLink::Tcp, "Second", &second);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  ASSERT_TRUE(bed_.WaitForLog("device 'First': connected"));
  ASSERT_TRUE(bed_.WaitForLog("device 'Second': connected"));
  Queue("+79161230001", "before the loss");
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 1));

  first->Kill();
  constexpr int kAfterLoss = 4;
  std::vector<int64_t> ids;
  for (int i = 0; i < kAfterLoss; ++i) ids.push_back(Queue("+7916123001" + std::to_string(i), "after " + std::to_string(i)));

  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", 1 + kAfterLoss, 45s));
  for (const int64_t id : ids) EXPECT_EQ(OutColumn(id, "THREAD_ID"), std::to_string(second_thread)) << id;
  EXPECT_EQ(second->Count("submit_accepted") + first->Count("submit_accepted"), 1 + kAfterLoss);
  EXPECT_TRUE(bed_.WaitForLog("device 'First': device lost", 1s));

  // list-devices shows what the running service sees.
  const ProcessResult listed = bed_.Gateway({"list-devices", "--dsn", bed_.DataSource(), "--config",
                                             bed_.ConfigFile().string()});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("First\ton\t1 module(s)\tnot connected"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("Second\ton\t1 module(s)\tconnected"), std::string::npos) << listed.out;
}

std::string IncomingText(GatewayBed& bed, const std::string& phone) {
  SqlQuery query(bed.Db(), "SELECT SMS_TEXT FROM SMS_IN WHERE PHONE = :pPhone");
  query.BindText(":pPhone", phone);
  DbError error;
  if (!query.Exec(&error) || !query.Next()) return "(no row)";
  return query.Text("SMS_TEXT");
}

TEST_F(GatewayDevicesProcess, ReceivesAndJoinsTheParts) {
  SimDevice* sim = nullptr;
  DeviceOn(SimLink::Tcp, "Modem", &sim);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  std::string long_text;  // two 7-bit parts
  for (int i = 0; long_text.size() < 200; ++i) long_text += "part of a long message " + std::to_string(i) + "; ";
  long_text.resize(200);
  sim->Receive("+79035551234", "Встреча в 15:30, зал 2");
  sim->Receive("+79035550000", long_text);

  // Two messages reach the administrator: the short one and the long one joined.
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_IN_USERS WHERE USER_ID = 1 AND TAKEN = 0", 2));
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_IN"), 2);
  EXPECT_EQ(IncomingText(bed_, "+79035551234"), "Встреча в 15:30, зал 2");
  EXPECT_EQ(IncomingText(bed_, "+79035550000"), long_text);
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_IN WHERE STATE <> 2"), 0);
  // Each stored record is deleted from the device, the parts included.
  EXPECT_TRUE(WaitUntil([&] { return sim->Count("message_deleted") == 3; }, 10s)) << sim->Count("message_deleted");
}

// Part 1 of 2 of a UCS2 message "Да" from +79161234567 (reference 5); part 2 never comes.
constexpr const char* kLonePart = "00440B919761214365F70008801051210350210A05000305020104140430";

TEST_F(GatewayDevicesProcess, ReleasesAPartWhoseRestNeverCameAfterTheTimeOut) {
  SimDevice* sim = nullptr;
  DeviceOn(SimLink::Pty, "Modem", &sim);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(bed_.SetParam(kMessagesServiceThread, "SMSRecvConcatTimeout", "2")) << bed_.Problem();
  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  sim->ReceivePdu(kLonePart);

  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_IN", 1));
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_IN_USERS"), 0) << "a part waits for the rest first";
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_IN_USERS WHERE USER_ID = 1", 1));
  EXPECT_EQ(IncomingText(bed_, "+79161234567"), "Да");
  EXPECT_EQ(bed_.Number("SELECT GROUP_COUNT AS N FROM SMS_IN"), 2);
  EXPECT_EQ(bed_.Number("SELECT STATE AS N FROM SMS_IN"), in_state::kDone);
}

}  // namespace
