// What the gateway does when things break, with real processes: a modem that goes away and
// comes back, and the gateway itself killed with SIGKILL in the middle of a queue and
// started again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gateway/store/message_store.h"
#include "testsupport/gateway_process.h"

namespace {

using namespace gateway_test;
using telvane::test::WaitUntil;

constexpr int32_t kAdministrator = 1;

class GatewayRecoveryProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bed_.Prepare()) << bed_.Problem(); }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- gateway log ---\n" << bed_.GatewayLog();
  }

  /// Queues one message of the administrator per text, in one transaction.
  void Queue(const std::vector<std::string>& texts, const std::string& phone = "+79161234567") {
    std::vector<OutgoingMessage> messages(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      messages[i].user_id = kAdministrator;
      messages[i].phone = phone;
      messages[i].text = texts[i];
    }
    DbError error;
    ASSERT_TRUE(MessageStore(bed_.Db()).Enqueue(messages, &error)) << DatabaseErrorText(error);
  }

  GatewayBed bed_;
};

/// The "text" of one simulator event line.
std::string TextOf(const std::string& event) {
  constexpr std::string_view kKey = "\"text\":\"";
  const auto start = event.find(kKey);
  if (start == std::string::npos) return {};
  const auto end = event.find('"', start + kKey.size());
  return event.substr(start + kKey.size(), end - start - kKey.size());
}

class LostDevice : public GatewayRecoveryProcess, public ::testing::WithParamInterface<SimLink> {};

TEST_P(LostDevice, IsReconnectedAndSendsWhatWaitedMeanwhile) {
  SimDevice* sim = bed_.AddSim(GetParam());
  ASSERT_NE(sim, nullptr) << bed_.Problem();
  ASSERT_NE(bed_.AddDevice("Modem", sim->AgentConfig()), 0) << bed_.Problem();
  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  ASSERT_TRUE(bed_.WaitForLog("device 'Modem': connected"));

  sim->Kill();
  ASSERT_TRUE(bed_.WaitForLog("device 'Modem': device lost"));
  Queue({"while it was away"});
  // The only module is gone: the message waits in the queue rather than failing. The
  // second failed reconnect logged from now on comes from a round of the device's worker
  // that began after the message was queued.
  constexpr std::string_view kReconnectFailed = "device 'Modem': cannot connect";
  ASSERT_TRUE(bed_.WaitForLog(kReconnectFailed, 30s, bed_.CountLog(kReconnectFailed) + 2));
  EXPECT_EQ(bed_.Number("SELECT PROCESS AS N FROM SMS_OUT"), out_process::kQueued);

  ASSERT_TRUE(sim->Start());
  ASSERT_TRUE(bed_.WaitForLog("device 'Modem': connected", 30s, 2));
  ASSERT_TRUE(bed_.WaitForNumber("SELECT PROCESS AS N FROM SMS_OUT", out_process::kDelivered));
  const std::vector<std::string> accepted = sim->Events("submit_accepted");
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(TextOf(accepted[0]), "while it was away");
  EXPECT_EQ(bed_.StopGateway(), 0);
}

INSTANTIATE_TEST_SUITE_P(OnEachLink, LostDevice, ::testing::Values(SimLink::Pty, SimLink::Tcp),
                         [](const auto& test_info) { return test_info.param == SimLink::Pty ? "Pty" : "Tcp"; });

// The gateway is killed while two devices work through a queue, then started again. Every
// message goes out; only one a device had on the wire at the kill may go out twice.
TEST_F(GatewayRecoveryProcess, KilledMidQueueLosesNothingAndRepeatsAtMostOneMessagePerDevice) {
  constexpr int kMessages = 100;
  SimDevice* pty = bed_.AddSim(SimLink::Pty);
  ASSERT_NE(pty, nullptr) << bed_.Problem();
  SimDevice* tcp = bed_.AddSim(SimLink::Tcp);
  ASSERT_NE(tcp, nullptr) << bed_.Problem();
  ASSERT_NE(bed_.AddDevice("Serial", pty->AgentConfig()), 0) << bed_.Problem();
  ASSERT_NE(bed_.AddDevice("Remote", tcp->AgentConfig()), 0) << bed_.Problem();
  std::vector<std::string> texts;
  for (int i = 0; i < kMessages; ++i) texts.push_back("queued message #" + std::to_string(i));
  Queue(texts);
  const auto accepted = [&] { return pty->Count("submit_accepted") + tcp->Count("submit_accepted"); };

  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  ASSERT_TRUE(WaitUntil([&] { return accepted() >= kMessages / 3; }, 60s));
  bed_.KillGateway();
  const int before_restart = accepted();
  EXPECT_LT(before_restart, kMessages) << "the kill came too late to prove anything";

  ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem();
  EXPECT_TRUE(bed_.WaitForLog("took over the stale pid file"));
  ASSERT_TRUE(bed_.WaitForNumber("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3", kMessages, 90s))
      << bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT WHERE PROCESS = 3") << " delivered";
  EXPECT_EQ(bed_.Number("SELECT COUNT(*) AS N FROM SMS_OUT"), kMessages);

  std::map<std::string, int> sent_per_text;
  for (SimDevice* sim : {pty, tcp}) {
    for (const std::string& event : sim->Events("submit_accepted")) ++sent_per_text[TextOf(event)];
  }
  int repeated = 0;
  for (const std::string& text : texts) {
    EXPECT_GE(sent_per_text[text], 1) << text << " never went out";
    EXPECT_LE(sent_per_text[text], 2) << text;
    if (sent_per_text[text] > 1) ++repeated;
  }
  EXPECT_LE(repeated, 2) << "at most one message per device may go out twice";
  EXPECT_EQ(sent_per_text.size(), texts.size()) << "nothing else went out";
  EXPECT_EQ(bed_.StopGateway(), 0);
}

}  // namespace
