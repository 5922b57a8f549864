// The whole path against TelvaneDeviceSim playing a GSM modem, over a pseudo-terminal
// (the serial port code with the agent's line settings) and over TCP: connect, send with
// a status report coming back, receive a spooled message, delete, the modem's faults, and
// numbers that must never reach it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "agentframe/serial_port_path.h"
#include "atphone/tests/agent_harness.h"
#include "core/result_codes.h"
#include "core/sms_list.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "sim/device_sim.h"
#include "testsupport/file_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace {

enum class Line { kSerial, kTcp };

class ATPhoneWithSimulator : public ::testing::TestWithParam<Line> {
 protected:
  /// Starts the simulator with `faults`, echo off (the agent switches it on) and quick
  /// status reports, and connects the agent to it.
  void StartAndConnect(GsmFaults faults = {}) {
    SimOptions options;
    options.echo = false;
    options.report_delay = 20ms;
    options.spool_interval = 10ms;
    options.spool_dir = (dir_ / "spool").string();
    options.first_reference = 7;
    options.faults = faults;
    options.log_path = SimLog().string();
    if (GetParam() == Line::kSerial)
      options.pty_link = (dir_ / "modem").string();
    else
      options.tcp_port = 0;
    sim_ = std::make_unique<DeviceSim>(options);
    std::string error;
    ASSERT_TRUE(sim_->Start(&error)) << error;
    agent_ = NewAgent();
    agent_->send_wait = 1s;
    ASSERT_EQ(ConnectWith(agent_, Config()), S_OK);
  }

  std::u16string Config() {
    const std::string address = sim_->Address();
    if (GetParam() == Line::kSerial) {
      EXPECT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "COM7", address), ERROR_SUCCESS);
      return u"<SMSAGENT port=\"COM7\" port_speed=\"19200\"/>";
    }
    const std::string port = address.substr(address.rfind(':') + 1);
    return u"<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" + Utf16FromUtf8(port) + u"\"/>";
  }

  std::filesystem::path SimLog() const { return dir_ / "sim.log"; }

  /// How many events of the simulator's log name `event`.
  int LoggedEvents(std::string_view event) const {
    const std::string log = ReadFileText(SimLog());
    const std::string mark = "\"event\":\"" + std::string(event);
    int count = 0;
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++count;
    return count;
  }

  /// Sends one "Hi" to `phone` and returns its state record.
  CSMSMessage SendHi(std::u16string_view phone = u"+79161234567") {
    CSMSList batch;
    auto message = std::make_unique<CSMSMessage>();
    message->phone = phone;
    message->sms_text = u"Hi";
    batch.Add(std::move(message));
    std::u16string xml;
    EXPECT_EQ(batch.SaveXml(&xml), S_OK);
    const BStr input(xml);
    HRESULT result = E_FAIL;
    CSMSList state(TextOf([&](BSTR* out) { return agent_->MsgSend(0, input.Get(), out); }, &result));
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(state.Count(), 1u);
    CSMSMessage record;
    if (state.Count() == 1) state.At(0)->CopyTo(record);
    return record;
  }

  /// MsgReceive: the result and the records.
  HRESULT Receive(CSMSList& list) {
    HRESULT result = E_FAIL;
    list.LoadXml(TextOf([&](BSTR* out) { return agent_->MsgReceive(0, out); }, &result));
    return result;
  }

  void Spool(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(dir_ / "spool");
    std::ofstream(dir_ / "spool" / ("." + name), std::ios::binary) << content;
    std::filesystem::rename(dir_ / "spool" / ("." + name), dir_ / "spool" / name);
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  std::unique_ptr<DeviceSim> sim_;
  ComPtr<CATPhone> agent_;
};

TEST_P(ATPhoneWithSimulator, SendsReceivesAndDeletes) {
  StartAndConnect();
  const CSMSMessage sent = SendHi();
  EXPECT_EQ(sent.errcode, S_OK);
  EXPECT_EQ(sent.process, 2);
  EXPECT_EQ(sent.handle, 7);

  Spool("a.sms", "+79031112233\nПривет");
  CSMSList list;
  ASSERT_TRUE(telvane::test::WaitUntil([&] { return Receive(list) == S_OK && list.Count() == 2; }, 3s));
  const CSMSMessage* delivered = list.At(0)->type == 1 ? list.At(0) : list.At(1);
  const CSMSMessage* report = list.At(0)->type == 5 ? list.At(0) : list.At(1);
  EXPECT_EQ(delivered->phone, u"+79031112233");
  EXPECT_EQ(delivered->sms_text, u"Привет");
  EXPECT_EQ(report->type, 5);
  EXPECT_EQ(report->handle, 7);
  EXPECT_EQ(report->errcode, 0);

  for (std::size_t i = 0; i < list.Count(); ++i)
    EXPECT_EQ(agent_->MsgReceiveDelete(0, list.At(i)->module_index), S_OK);
  CSMSList after;
  EXPECT_EQ(Receive(after), S_FALSE);
  EXPECT_EQ(after.Count(), 0u);
  EXPECT_EQ(agent_->Disconnect(0), S_OK);
}

TEST_P(ATPhoneWithSimulator, Error500IsRetriedAtMostThreeTimes) {
  StartAndConnect({.fail_submits = 5});
  EXPECT_EQ(SendHi().errcode, MakeHResult(0xC70101F4));  // three of the five failures
  const CSMSMessage next = SendHi();                      // two more, then accepted
  EXPECT_EQ(next.errcode, S_OK);
  EXPECT_EQ(next.handle, 7);
}

TEST_P(ATPhoneWithSimulator, PlainErrorAfterThePdu) {
  StartAndConnect({.error_after_pdu = true});
  const CSMSMessage sent = SendHi();
  EXPECT_EQ(sent.errcode, SMS_E_NOT_SENT);
  EXPECT_EQ(sent.process, 2);
}

TEST_P(ATPhoneWithSimulator, MissingPromptLeavesTheMessageUnsent) {
  StartAndConnect({.no_prompt = true});
  const CSMSMessage sent = SendHi();
  EXPECT_EQ(sent.errcode, SMS_E_NOT_SENT);
  EXPECT_EQ(sent.process, 0);
}

TEST_P(ATPhoneWithSimulator, EmptyMemoryAnsweredWithError) {
  StartAndConnect({.cmgl_error_when_empty = true});
  CSMSList list;
  EXPECT_EQ(Receive(list), S_FALSE);
  EXPECT_EQ(list.Count(), 0u);
}

// Raw control characters, and what an XML character reference in a client's document
// decodes to: the agent refuses them before it says anything to the device.
TEST_P(ATPhoneWithSimulator, ANumberThatIsNotANumberNeverReachesTheDevice) {
  StartAndConnect();
  const std::u16string refused[] = {
      u"+7916\x1B" u"AT+CMGD=1,4", u"+7916\x1A", u"+7916\r", u"+7916\n", u"+7916abc",
      u"++7916", u"+", u"", std::u16string(21, u'9'), u"+7916 1234567",
  };
  for (const std::u16string& phone : refused) {
    SCOPED_TRACE(testing::PrintToString(Utf8FromUtf16(phone)));
    const CSMSMessage record = SendHi(phone);
    EXPECT_EQ(record.errcode, SMS_E_BAD_PHONE);
    EXPECT_EQ(record.process, 2);
  }
  EXPECT_EQ(LoggedEvents("submit"), 0);
  EXPECT_EQ(LoggedEvents("message_deleted"), 0);

  // The device is still in step: the next message goes out, and the log shows it.
  EXPECT_EQ(SendHi().errcode, S_OK);
  EXPECT_EQ(LoggedEvents("submit_accepted"), 1);
  EXPECT_EQ(LoggedEvents("submit_refused"), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ATPhoneWithSimulator, ::testing::Values(Line::kSerial, Line::kTcp),
                         [](const auto& test_case) {
                           return std::string(test_case.param == Line::kSerial ? "Serial" : "Tcp");
                         });

}  // namespace
