// The simulated modem driven through its pseudo-terminal and its TCP port, as the AT phone
// agent and other AT software drive it.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "core/sms_message.h"
#include "core/pdu_codec.h"
#include "platform/codepage.h"
#include "sim/tests/sim_fixture.h"

namespace {

using std::chrono::milliseconds;
using telvane::test::WaitUntil;

// The PDU lines of an AT+CMGL answer, with their header lines.
struct Listed {
  // Text after "+CMGL: ": index, status, alpha and length.
  std::string header;
  std::string pdu;
};

std::vector<Listed> ParseListing(const std::string& answer) {
  std::vector<Listed> listed;
  // Each entry is a +CMGL header line followed by one line of upper-case hex; blank lines and OK
  // do not match, so an empty listing gives no entries.
  const std::regex entry("\\+CMGL: ([^\r]*)\r\n([0-9A-F]+)\r\n");
  for (std::sregex_iterator it(answer.begin(), answer.end(), entry), end; it != end; ++it)
    listed.push_back({(*it)[1], (*it)[2]});
  return listed;
}

CSMSMessage Decode(const std::string& pdu) {
  CSMSMessage message;
  // A failed parse is recorded as a test failure, but the partly filled message is still returned.
  EXPECT_EQ(ParsePdu(message, pdu), S_OK) << pdu;
  return message;
}

// Every TEST_P runs twice, once over the pseudo-terminal and once over TCP, with LinkName naming
// each run.
INSTANTIATE_TEST_SUITE_P(Links, SimTest, ::testing::Values(Link::kPty, Link::kTcp), LinkName);

TEST_P(SimTest, EchoFollowsAteAndTheAgentsSubmitGetsThePrompt) {
  SimOptions options = TestOptions();
  options.echo = true;
  StartSim(options);
  // With echo on, the command and its CR come back first, hence the CR just before the answer's
  // CRLF.
  EXPECT_EQ(client_.Command("ATE1"), "ATE1\r\r\nOK\r\n");
  EXPECT_EQ(client_.Command("ATI"), "ATI\r\r\nTelvane\r\nTelvaneDeviceSim GSM\r\nRevision: 3.0.0\r\n\r\nOK\r\n");
  // The agent's link adds a second CR; it arrives while the PDU is awaited and is ignored.
  EXPECT_EQ(client_.Command("AT+CMGS=16\r"), "AT+CMGS=16\r\r\n> ");
  // kAgentSubmit is 17 octets; leaving out its one-octet 00 service-centre part gives the 16
  // announced above.
  client_.Write(std::string(kAgentSubmit) + "\x1A");
  // The PDU itself is echoed, then the modem gives reference 1 and OK.
  EXPECT_EQ(client_.ReadAnswer(), std::string(kAgentSubmit) + "\r\n+CMGS: 1\r\n\r\nOK\r\n");
  EXPECT_EQ(client_.Command("ATE0"), "ATE0\r\r\nOK\r\n");
  // After ATE0 only the answer comes back.
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
}

TEST_P(SimTest, EchoOffSwitchStartsSilent) {
  StartSim(TestOptions());
  // TestOptions turns echo off, so even the first command is not echoed.
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
}

TEST_P(SimTest, CommandTableAnswers) {
  StartSim(TestOptions());
  const struct {
    std::string_view command;
    std::string_view answer;
  } cases[] = {
      // connection start and GetAgentInfo of the AT phone agent
      {"AT+CMEE=1", "\r\nOK\r\n"},
      {"AT+CMGF=0", "\r\nOK\r\n"},
      {"AT+CPMS=\"SM\"", "\r\n+CPMS: 0,30,0,30,0,30\r\n\r\nOK\r\n"},
      {"AT+CGSN", "\r\n351234567890125\r\n\r\nOK\r\n"},
      {"AT+CSCA?", "\r\n+CSCA: \"+79160000000\",145\r\n\r\nOK\r\n"},
      {"AT+CMGF=?", "\r\n+CMGF: (0)\r\n\r\nOK\r\n"},
      {"AT+CPMS=?", "\r\n+CPMS: (\"SM\",\"ME\"),(\"SM\",\"ME\"),(\"SM\",\"ME\")\r\n\r\nOK\r\n"},
      {"AT+CMGS=?", "\r\nOK\r\n"},
      {"AT+CMGL=?", "\r\n+CMGL: (0-4)\r\n\r\nOK\r\n"},
      {"AT+CMGL=4", "\r\nOK\r\n"},
      {"AT+CPMS=\"ME\"", "\r\n+CPMS: 0,30,0,30,0,30\r\n\r\nOK\r\n"},
      {"AT+CPMS?", "\r\n+CPMS: \"ME\",0,30,\"SM\",0,30,\"SM\",0,30\r\n\r\nOK\r\n"},
      // refusals
      {"AT+CMGF=1", "\r\nERROR\r\n"},
      {"AT+CPMS=\"XX\"", "\r\n+CMS ERROR: 302\r\n"},
      {"AT+CMGR=1", "\r\n+CMS ERROR: 321\r\n"},
      {"AT+CMGD=31", "\r\n+CMS ERROR: 321\r\n"},
      {"AT+NOSUCH", "\r\n+CME ERROR: 4\r\n"},
      {"AT+CMEE=0", "\r\nOK\r\n"},
      {"AT+NOSUCH", "\r\nERROR\r\n"},
      {"ATZ+", "\r\nERROR\r\n"},
      // what other AT software asks
      {"AT", "\r\nOK\r\n"},
      {"ATZ", "\r\nOK\r\n"},
      {"AT&F", "\r\nOK\r\n"},
      {"ATE0Q0V1", "\r\nOK\r\n"},
      {"AT+CGMI", "\r\nTelvane\r\n\r\nOK\r\n"},
      {"AT+CGMM", "\r\nTelvaneDeviceSim GSM\r\n\r\nOK\r\n"},
      {"AT+CIMI", "\r\n250991234567890\r\n\r\nOK\r\n"},
      {"AT+CPIN?", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
      {"AT+CSCS=?", "\r\n+CSCS: (\"GSM\",\"IRA\",\"UCS2\")\r\n\r\nOK\r\n"},
      {"AT+CSCS=\"UCS2\"", "\r\nOK\r\n"},
      {"AT+CSCS?", "\r\n+CSCS: \"UCS2\"\r\n\r\nOK\r\n"},
      {"AT+CNMI=2,1,0,0,0", "\r\nOK\r\n"},
      {"AT+CSQ", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
      {"AT+CREG?", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
      {"AT+CSMS=0", "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
      {"at+cmgf=0;+cmgf?", "\r\n+CMGF: 0\r\n\r\nOK\r\n"},
      {"AT+CMGD=?", "\r\n+CMGD: (),(0-4)\r\n\r\nOK\r\n"},
  };
  // The cases run in order on one connection, so earlier ones shape later answers. AT+NOSUCH gives
  // +CME ERROR: 4 while CMEE=1 holds and plain ERROR after CMEE=0, and AT+CSCS? reports the UCS2
  // just set.
  for (const auto& c : cases) EXPECT_EQ(client_.Command(c.command), c.answer) << c.command;
}

TEST_P(SimTest, SubmitsGetGrowingReferencesThatWrapAndAreLogged) {
  SimOptions options = TestOptions();
  // Starting at 254, three submits give 254, 255 and then 0, since the reference is one octet
  // wide.
  options.first_reference = 254;
  StartSim(options);
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 254\r\n\r\nOK\r\n");
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 255\r\n\r\nOK\r\n");
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 0\r\n\r\nOK\r\n");
  // The log entry records the reference, the decoded number and text, the coding, the report
  // request and the raw PDU.
  EXPECT_NE(LogText().find("\"event\":\"submit_accepted\",\"reference\":254,\"number\":\"+79161234567\","
                           "\"text\":\"Hi\",\"coding\":\"gsm7\",\"status_report\":true,"
                           "\"pdu\":\"0031000B919761214365F70000FF02C834\"}"),
            std::string::npos)
      << LogText();
}

TEST_P(SimTest, SubmitWithTheWrongLengthOrNoSubmitIsRefused) {
  StartSim(TestOptions());
  client_.Command("AT+CMEE=1");
  // 15 is one octet short of the 16-octet TPDU, so the PDU that follows is refused with 304.
  EXPECT_EQ(client_.Command("AT+CMGS=15"), "\r\n> ");
  client_.Write(std::string(kAgentSubmit) + "\x1A");
  EXPECT_EQ(client_.ReadAnswer(), "\r\n+CMS ERROR: 304\r\n");
  // Submit announces size/2 - 1 octets, which assumes a one-octet service-centre part. This PDU
  // has an eight-octet one and a first TPDU octet of 04, a deliver rather than a submit, and it is
  // refused with 304 too.
  EXPECT_EQ(Submit("0007919761000000F0040B919761214365F700008010512103502102C834"), "\r\n+CMS ERROR: 304\r\n");
  EXPECT_NE(LogText().find("\"event\":\"submit_refused\",\"reason\":\"invalid-pdu\""), std::string::npos);
  // ESC cancels the PDU.
  client_.Command("AT+CMGS=16");
  // ESC after a partial PDU cancels the send with OK and uses up no reference, as the next submit
  // still gets 1.
  client_.Write("0031\x1B");
  EXPECT_EQ(client_.ReadAnswer(), "\r\nOK\r\n");
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

TEST_P(SimTest, StatusReportArrivesAfterTheDelayWithTheReference) {
  SimOptions options = TestOptions();
  options.first_reference = 77;
  options.report_delay = milliseconds(300);
  StartSim(options);
  ASSERT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 77\r\n\r\nOK\r\n");
  // Right after the submit the listing is still empty, because the report is held back for 300 ms.
  EXPECT_TRUE(ParseListing(client_.Command("AT+CMGL=4")).empty());
  std::vector<Listed> listed;
  // Polls AT+CMGL=4 until the report is stored, up to kSimWait; the assignment keeps the last
  // listing for the checks below.
  EXPECT_TRUE(WaitUntil([&] { return !(listed = ParseListing(client_.Command("AT+CMGL=4"))).empty(); }, kSimWait));
  ASSERT_EQ(listed.size(), 1u);
  // Index 1, status 0, empty alpha, then the TPDU length. That length is the hex length halved
  // minus the 8 octets of the service-centre part for +79160000000.
  EXPECT_EQ(listed[0].header, "1,0,," + std::to_string(listed[0].pdu.size() / 2 - 8));
  const CSMSMessage report = Decode(listed[0].pdu);
  EXPECT_EQ(report.type, 5);
  // The report carries the reference the submit got and the recipient's number.
  EXPECT_EQ(report.handle, 77);
  EXPECT_EQ(report.phone, u"+79161234567");
  EXPECT_EQ(report.errcode, 0);
  EXPECT_EQ(report.sc_phone, u"+79160000000");
}

TEST_P(SimTest, SpoolFilesAreStoredListedReadAndDeleted) {
  StartSim(TestOptions());
  Spool("a.sms", "+79031112233\nПривет\n");
  Spool("b.pdu", "07919761000000F0040B919761214365F700008010512103502102C834\n");
  Spool("c.pdu", "040B919761214365F700008010512103502102C834");  // no service-centre part
  // d.sms has no valid sender; instead of being taken, it is renamed with a .bad suffix.
  Spool("d.sms", "not a number\ntext\n");
  // Written straight under a dot name and never renamed, so the simulator must leave it alone.
  std::ofstream(dir_ / "spool" / ".e.sms") << "+7\nstill being written";
  // The spool is read in no particular order: wait until every finished file was taken.
  const auto spool = dir_ / "spool";
  ASSERT_TRUE(WaitUntil(
      [&] {
        // d.sms counts as done once it shows up as d.sms.bad.
        return !std::filesystem::exists(spool / "a.sms") && !std::filesystem::exists(spool / "b.pdu") &&
               !std::filesystem::exists(spool / "c.pdu") && std::filesystem::exists(spool / "d.sms.bad");
      },
      kSimWait));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "spool" / ".e.sms"));

  const auto listed = ParseListing(client_.Command("AT+CMGL=4"));
  // Only a.sms, b.pdu and c.pdu reach the memory.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].header, "1,0,,31");
  // The decoder gets code page 1251 for the Cyrillic text and is set back right after.
  SetACPForTesting(1251);
  const CSMSMessage cyrillic = Decode(listed[0].pdu);
  SetACPForTesting(0);
  EXPECT_EQ(cyrillic.phone, u"+79031112233");
  EXPECT_EQ(cyrillic.sms_text, u"Привет");
  // b.pdu is 29 octets in the file; leaving out its 8-octet service-centre part gives 21.
  EXPECT_EQ(listed[1].header, "2,0,,21");
  EXPECT_EQ(Decode(listed[1].pdu).sms_text, u"Hi");
  // c.pdu had no service-centre part, so it is stored with 00 in front and otherwise as written.
  EXPECT_EQ(listed[2].pdu, "00040B919761214365F700008010512103502102C834");

  // Status 1 because the listing above marked the message read; the alpha field is empty.
  EXPECT_EQ(client_.Command("AT+CMGR=2"), "\r\n+CMGR: 1,,21\r\n" + listed[1].pdu + "\r\n\r\nOK\r\n");
  EXPECT_EQ(client_.Command("AT+CMGD=2"), "\r\nOK\r\n");
  const auto after = ParseListing(client_.Command("AT+CMGL=4"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].header, "1,1,,31");  // listed before, so read now
  // Slot 3 keeps its number after slot 2 is deleted; slots are never renumbered.
  EXPECT_EQ(after[1].header, "3,1,,21");
  // Delete flag 4 empties every slot, whatever index is given.
  EXPECT_EQ(client_.Command("AT+CMGD=1,4"), "\r\nOK\r\n");
  EXPECT_EQ(client_.Command("AT+CMGL=4"), "\r\nOK\r\n");
  EXPECT_NE(LogText().find("\"event\":\"message_deleted\",\"index\":2"), std::string::npos);
}

TEST_P(SimTest, FullMemoryRefusesStoringAndKeepsIncomingInTheSpool) {
  SimOptions options = TestOptions();
  // A one-slot memory: a.sms fills it, and b.sms has to wait in the spool.
  options.memory_size = 1;
  StartSim(options);
  client_.Command("AT+CMEE=1");
  Spool("a.sms", "+79031112233\nfirst\n");
  Spool("b.sms", "+79031112233\nsecond\n");
  ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(dir_ / "spool" / "a.sms"); }, kSimWait));
  // AT+CMGW stores the PDU in memory; with the only slot taken, the answer is +CMS ERROR: 322.
  EXPECT_EQ(client_.Command("AT+CMGW=16"), "\r\n> ");
  client_.Write(std::string(kAgentSubmit) + "\x1A");
  EXPECT_EQ(client_.ReadAnswer(), "\r\n+CMS ERROR: 322\r\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "spool" / "b.sms"));
  // Freeing the slot lets the spool poller take b.sms on one of its next rounds.
  EXPECT_EQ(client_.Command("AT+CMGD=1"), "\r\nOK\r\n");
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(dir_ / "spool" / "b.sms"); }, kSimWait));
  const auto listed = ParseListing(client_.Command("AT+CMGL=4"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Decode(listed[0].pdu).sms_text, u"second");
}

TEST_P(SimTest, FailSubmitsRefusesTheNextOnesWithError500) {
  SimOptions options = TestOptions();
  options.faults.fail_submits = 2;
  StartSim(options);
  client_.Command("AT+CMEE=1");
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMS ERROR: 500\r\n");
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMS ERROR: 500\r\n");
  // The two refused submits used no reference, so the third still gets 1.
  EXPECT_EQ(Submit(std::string(kAgentSubmit)), "\r\n+CMGS: 1\r\n\r\nOK\r\n");
}

TEST_P(SimTest, FaultsAfterThePduAndAtTheListing) {
  const struct {
    std::function<void(GsmFaults&)> set;
    std::string_view submit_answer;  // what follows the PDU
    std::string_view listing_answer;
  } cases[] = {
      {[](GsmFaults& f) { f.error_after_pdu = true; }, "\r\nERROR\r\n", "\r\nOK\r\n"},
      {[](GsmFaults& f) { f.silent_after_pdu = true; }, "", "\r\nOK\r\n"},
      {[](GsmFaults& f) { f.cmgl_error_when_empty = true; }, "\r\n+CMGS: 1\r\n\r\nOK\r\n", "\r\nERROR\r\n"},
  };
  for (const auto& c : cases) {
    SimOptions options = TestOptions();
    options.report_delay = std::chrono::minutes(1);  // no report in the listing
    c.set(options.faults);
    StartSim(options);
    EXPECT_EQ(client_.Command("AT+CMGS=16"), "\r\n> ");
    client_.Write(std::string(kAgentSubmit) + "\x1A");
    // A short quiet time: with silent_after_pdu nothing arrives, and the read ends empty after 200
    // ms.
    EXPECT_EQ(client_.ReadAnswer(milliseconds(200)), c.submit_answer);
    // The one-minute report delay keeps the memory empty, so only cmgl_error_when_empty turns the
    // empty listing into ERROR.
    EXPECT_EQ(client_.Command("AT+CMGL=4"), c.listing_answer);
    // The client is closed and the simulator destroyed before the next case starts its own.
    client_.Close();
    sim_.reset();
  }
}

TEST_P(SimTest, NoPromptLeavesTheModemInCommandMode) {
  SimOptions options = TestOptions();
  options.faults.no_prompt = true;
  StartSim(options);
  client_.Write("AT+CMGS=16\r");
  // No prompt comes, and the read ends after 200 ms of quiet.
  EXPECT_EQ(client_.ReadAnswer(milliseconds(200)), "");
  // The modem is still in command mode, so a plain AT is answered as usual.
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
}

TEST_P(SimTest, DropAfterCutsTheConnectionAndTheNextClientIsServed) {
  SimOptions options = TestOptions();
  options.faults.drop_after = 2;
  StartSim(options);
  // With drop_after 2 the first two commands are answered, and the third makes the simulator cut
  // the connection.
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
  client_.Write("AT\r");
  EXPECT_TRUE(client_.PeerClosed(milliseconds(2000)));
  // Waiting for the log entry makes sure the first client is gone before the next one connects.
  ASSERT_TRUE(WaitUntil([&] { return LogText().find("client_dropped") != std::string::npos; }, kSimWait));
  AtClient next;
  ASSERT_TRUE(next.Open(sim_->Address()));
  EXPECT_EQ(next.Command("AT"), "\r\nOK\r\n");
}

TEST_P(SimTest, ClientLeavesAndAnotherConnectsKeepingTheModemState) {
  StartSim(TestOptions());
  EXPECT_EQ(client_.Command("AT+CMEE=1"), "\r\nOK\r\n");
  client_.Close();
  ASSERT_TRUE(WaitUntil([&] { return LogText().find("client_left") != std::string::npos; }, kSimWait));
  ASSERT_TRUE(client_.Open(sim_->Address()));
  // CMEE=1 set by the first client still holds for the second.
  EXPECT_EQ(client_.Command("AT+NOSUCH"), "\r\n+CME ERROR: 4\r\n");
  const std::string log = LogText();
  // client_connected is searched for from the position of client_left, so the reconnect must be
  // logged after the leaving.
  EXPECT_NE(log.find("client_connected", log.find("client_left")), std::string::npos) << log;
}

TEST_P(SimTest, GarbageAndLongLinesDoNotUpsetIt) {
  SimOptions options = TestOptions();
  options.echo = true;
  StartSim(options);
  std::string noise;
  for (int round = 0; round < 8; ++round)
    for (int byte = 0; byte < 256; ++byte) noise.push_back(static_cast<char>(byte));
  client_.Write(noise);
  client_.Write("\r");
  // Drains whatever the noise produced until 100 ms pass with no data.
  while (!client_.ReadSome(milliseconds(100)).empty()) {
  }
  client_.Command("ATE0");
  // A line of 5002 characters is refused with ERROR and does not upset the next command.
  EXPECT_EQ(client_.Command("AT" + std::string(5000, 'X')), "\r\nERROR\r\n");
  EXPECT_EQ(client_.Command("AT+CMGS=16"), "\r\n> ");
  // 3000 hex digits, then every control byte below 0x1A, then Ctrl-Z to end the PDU.
  client_.Write(std::string(3000, 'F') + noise.substr(0, 0x1A) + "\x1A");
  EXPECT_EQ(client_.ReadAnswer(), "\r\nERROR\r\n");  // numeric reports are off
  // Z is not a hex digit, so the PDU is refused.
  EXPECT_EQ(Submit("00" + std::string(32, 'Z')), "\r\nERROR\r\n");
  EXPECT_EQ(client_.Command("AT"), "\r\nOK\r\n");
}

}  // namespace
