// The AT phone agent's sheet run the way ShowConfigDlg runs it, on a real agent: the pages
// show the agent's configuration, OK stores the edits through SetConfigStr, Cancel changes
// nothing, and the diagnostics query talks to the device over loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "agentframe/dialog/sms_diag_page.h"
#include "atphone/dialog/at_phone_additional_page.h"
#include "atphone/dialog/at_phone_connection_page.h"
#include "atphone/dialog/at_phone_sheet.h"
#include "atphone/tests/agent_harness.h"
#include "atphone/tests/chat_peer.h"
#include "agentframe/serial_port_path.h"
#include "platform/registry.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using User = std::function<bool(SMSPropSheetModel&)>;

// The agent with its dialog played by `user` instead of a window.
class DialogAgent : public CATPhone {
 public:
  // Stands in for the dialog window: it gets the sheet with its pages and returns true for OK or
  // false for Cancel, which ShowConfigDlg reports as S_OK or S_FALSE.
  User user;

 protected:
  ~DialogAgent() override = default;

  // Called from the agent's ShowConfigDlg with the agent's configuration text; the sheet is built
  // for this agent and played by user, so config holds whatever the sheet wrote when the user
  // chose OK.
  HRESULT EditConfig(std::intptr_t, LONG, std::u16string& config) override {
    const auto sheet = MakeATPhoneSheet(static_cast<ISMSComponent*>(this));
    return RunConfigSheet(*sheet, config, user);
  }
};

ComPtr<DialogAgent> NewDialogAgent(User user) {
  void* created = nullptr;
  // The object is requested as ISMSAgent, so created points at that interface; casting back
  // through ISMSAgent* lets the compiler adjust the pointer to the DialogAgent that holds it.
  CreateComObject<DialogAgent>(ISMSAgent::iid, &created);
  ComPtr<DialogAgent> agent =
      ComPtr<DialogAgent>::Attach(static_cast<DialogAgent*>(static_cast<ISMSAgent*>(created)));
  // Short waits keep the device-query tests from sitting through real link timeouts; unlike
  // NewAgent, the listing pause is left as it is.
  agent->link_waits = kShortWaits;
  agent->user = std::move(user);
  return agent;
}

std::u16string ConfigOf(DialogAgent& agent) {
  HRESULT hr = E_FAIL;
  // hr starts as E_FAIL so that a call that never ran cannot pass the check below.
  std::u16string text = TextOf([&](BSTR* out) { return agent.GetConfigStr(out); }, &hr);
  EXPECT_EQ(hr, S_OK);
  return text;
}

// Stores text as the agent's configuration the way a client would, through a BSTR that lives until
// the call returns.
HRESULT Apply(DialogAgent& agent, std::u16string_view text) {
  const BStr config(text);
  return agent.SetConfigStr(config.Get());
}

template <class Page>
Page& PageOf(SMSPropSheetModel& sheet, std::size_t index) {
  sheet.ShowPage(index);
  return dynamic_cast<Page&>(sheet.Page(index));
}

TEST(ATPhoneSheet, PagesOfAFreshAgentShowItsDefaults) {
  bool shown = false;
  ComPtr<DialogAgent> agent = NewDialogAgent([&](SMSPropSheetModel& sheet) {
    EXPECT_EQ(sheet.PageCount(), 3u);
    EXPECT_EQ(sheet.TitleId(), kATPhoneSheetTitleId);
    auto& connection = PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage);
    EXPECT_EQ(connection.port.ChosenText(), u"COM1");
    EXPECT_EQ(connection.speed.ChosenText(), u"9600");
    EXPECT_EQ(connection.ip.Text(), u"localhost");
    EXPECT_EQ(connection.ipport.Text(), u"23");
    auto& additional = PageOf<ATPhoneAdditionalPage>(sheet, kATPhoneAdditionalPage);
    EXPECT_EQ(additional.answer_timeout.Text(), u"20");
    EXPECT_EQ(additional.save_mode, MessageMemory::Sim);
    EXPECT_FALSE(PageOf<SMSDiagPage>(sheet, kATPhoneDiagnosticsPage).log_enabled);
    shown = true;
    return false;
  });
  // The user function returned false, so the sheet counts as cancelled.
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), S_FALSE);
  EXPECT_TRUE(shown);
}

// The applied TCP/IP configuration sets ip, ipport and user; choosing COM2 on the sheet must then
// store ip and user empty, keep ipport 4001 and add the defaults the pages show, as the expected
// document spells out.
TEST(ATPhoneSheet, ChoosingASerialPortStoresAnEmptyIpAndKeepsIpport) {
  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage).port.ChooseByPrefix(u"COM2");
    return true;
  });
  ASSERT_EQ(Apply(*agent.Get(), u"<SMSAGENT port=\"TCP/IP\" ip=\"10.0.0.7\" ipport=\"4001\" user=\"op\"/>"), S_OK);
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), S_OK);
  // The whole text is compared, so the order of the attributes counts as well.
  EXPECT_EQ(ConfigOf(*agent.Get()),
            u"<SMSAGENT port=\"COM2\" ip=\"\" ipport=\"4001\" user=\"\" port_speed=\"9600\" password=\"\" "
            u"answer_timeout=\"20\" save_mode=\"1\"/>");
}

TEST(ATPhoneSheet, OkStoresEveryPageOpenedAndDiagLogInTheDocument) {
  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    auto& connection = PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage);
    connection.port.ChooseByPrefix(u"COM3");
    connection.speed.ChooseByPrefix(u"115200");
    auto& additional = PageOf<ATPhoneAdditionalPage>(sheet, kATPhoneAdditionalPage);
    // Step(1) moves the timeout from its default 20 to 21; Device memory is written as save_mode
    // 2, where the default Sim is 1.
    additional.answer_timeout.Step(1);
    additional.save_mode = MessageMemory::Device;
    PageOf<SMSDiagPage>(sheet, kATPhoneDiagnosticsPage).log_enabled = true;
    return true;
  });
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), S_OK);
  // Here port_speed follows port directly, and diag_log appears because the diagnostics page
  // enabled it.
  EXPECT_EQ(ConfigOf(*agent.Get()),
            u"<SMSAGENT port=\"COM3\" port_speed=\"115200\" ip=\"\" ipport=\"23\" user=\"\" "
            u"password=\"\" answer_timeout=\"21\" save_mode=\"2\" diag_log=\"1\"/>");
}

TEST(ATPhoneSheet, CancelAfterEditingLeavesTheConfigurationUnchanged) {
  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    auto& connection = PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage);
    connection.port.Choose(ATPhoneConnectionPage::kTcpEntry);
    connection.ip.SetText(u"elsewhere");
    PageOf<ATPhoneAdditionalPage>(sheet, kATPhoneAdditionalPage).save_mode = MessageMemory::Device;
    EXPECT_EQ(sheet.Send(SheetRequest::Write), S_OK);  // even a written document is dropped
    return false;
  });
  // vendor is an attribute no page shows; the snapshot taken after Apply is what must survive the
  // cancelled sheet.
  ASSERT_EQ(Apply(*agent.Get(), u"<SMSAGENT port=\"COM4\" vendor=\"x\"/>"), S_OK);
  const std::u16string before = ConfigOf(*agent.Get());
  // 1 is S_FALSE, the answer to a cancelled sheet.
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), 1);
  EXPECT_EQ(ConfigOf(*agent.Get()), before);
}

TEST(ATPhoneSheet, DeviceQueryConnectsWithTheEditedConfigurationAndShowsTheInformation) {
  ChatPeer peer(ChatFixture("connect.chat") + ChatFixture("agent_info.chat"));
  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    auto& additional = PageOf<ATPhoneAdditionalPage>(sheet, kATPhoneAdditionalPage);
    // Edited before the query, so the connection the query opens must carry 33, which the check
    // after the sheet then finds in the stored configuration.
    additional.answer_timeout.SetText(u"33");
    auto& diag = PageOf<SMSDiagPage>(sheet, kATPhoneDiagnosticsPage);
    EXPECT_EQ(diag.QueryDevice(sheet), S_OK);
    // The device information begins with the echoed ATI and its answer, as GetAgentInfo's text
    // does.
    EXPECT_EQ(diag.DeviceInfo().find(u"ATI\r\r\nTelvane GSM 07.05 modem\r\n\r\nOK\r\n"), 0u);
    return false;
  });
  ASSERT_EQ(Apply(*agent.Get(), peer.Config()), S_OK);
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), S_FALSE);
  // An empty verdict means the peer's script played out as written.
  EXPECT_EQ(peer.Verdict(), "");
  // Connecting stored the edited configuration, though the sheet was cancelled.
  EXPECT_NE(ConfigOf(*agent.Get()).find(u"answer_timeout=\"33\""), std::u16string::npos);
}

TEST(ATPhoneSheet, FailedDeviceQueryKeepsTheInformationText) {
  // The peer closes the line at once, so the connection for the query fails.
  ChatPeer peer("close\n");
  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage);
    auto& diag = PageOf<SMSDiagPage>(sheet, kATPhoneDiagnosticsPage);
    EXPECT_TRUE(FAILED(diag.QueryDevice(sheet)));
    // The information text is empty before the query, and the failed query leaves it so.
    EXPECT_EQ(diag.DeviceInfo(), u"");
    return false;
  });
  ASSERT_EQ(Apply(*agent.Get(), peer.Config()), S_OK);
  EXPECT_EQ(agent->ShowConfigDlg(0, 0), S_FALSE);
}

// chosen is the speed as the speed list shows it, line_speed the termios constant the line must
// end up with.
struct SpeedCase {
  std::u16string_view chosen;
  speed_t line_speed;
};

class ATPhoneSheetSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(ATPhoneSheetSpeed, ChosenSpeedOpensTheSerialPortAtThatRateOnTheNextConnect) {
  TempDir dir;
  // A registry kept in the temporary directory, so the COM7 mapping below is seen only by this
  // test.
  ScopedTestRegistry registry_files(dir.path().string());
  // A pseudo-terminal stands in for the serial device: the agent opens the slave side by its path,
  // and the line settings are read back from the slave.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_path = ptsname(master);
  // Held open so the line keeps what the agent set after the agent lets go of it.
  const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  // Maps COM7 to the slave path, so choosing COM7 on the sheet makes Connect open the
  // pseudo-terminal.
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "COM7", slave_path), ERROR_SUCCESS);

  ComPtr<DialogAgent> agent = NewDialogAgent([](SMSPropSheetModel& sheet) {
    auto& connection = PageOf<ATPhoneConnectionPage>(sheet, kATPhoneConnectionPage);
    connection.port.ChooseByPrefix(u"COM7");
    connection.speed.ChooseByPrefix(GetParam().chosen);
    return true;
  });
  // OK only stores port COM7 and the chosen speed; the rate is applied when Connect opens the
  // line.
  ASSERT_EQ(agent->ShowConfigDlg(0, 0), S_OK);
  const BStr config(ConfigOf(*agent.Get()));
  agent->Connect(config.Get(), 0);  // nobody answers on the line; its settings are what counts
  agent->Disconnect(0);

  termios line{};
  ASSERT_EQ(tcgetattr(slave, &line), 0);
  // Both the output and the input speed must match the chosen rate.
  EXPECT_EQ(cfgetospeed(&line), GetParam().line_speed);
  EXPECT_EQ(cfgetispeed(&line), GetParam().line_speed);
  close(slave);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(Cases, ATPhoneSheetSpeed,
                         testing::Values(SpeedCase{u"19200", B19200}, SpeedCase{u"2400", B2400},
                                         SpeedCase{u"115200", B115200}));

}  // namespace
