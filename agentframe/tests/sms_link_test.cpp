// The answer rule, the byte moves and the exchange log of a link, over both kinds of
// connection: a pseudo-terminal opened through the port mapping, and a TCP connection.
#include "agentframe/sms_link.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <thread>

#include "agentframe/serial_port_path.h"
#include "agentframe/sms_com_link.h"
#include "agentframe/sms_tcp_link.h"
#include "agentframe/tests/link_test_peers.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/thread_locale.h"
#include "testsupport/file_text.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using link_test::Listener;
using link_test::PseudoTerminal;

// Selects the connection the fixture opens; each TEST_P below runs once per value.
enum class Transport { kSerial, kTcp };

// device_ is the far end of the link: DeviceSays writes bytes the link will read, and DeviceHeard
// collects what the link wrote.
class LinkConversation : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    // The pseudo-terminal's slave path is stored as COM3 in the test's registry, so the COM link
    // opened by that name reaches it and the master end plays the device.
    if (GetParam() == Transport::kSerial) {
      ASSERT_FALSE(pty_.SlavePath().empty());
      ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "COM3", pty_.SlavePath()),
                ERROR_SUCCESS);
      link_ = std::make_unique<CSMSComLink>("COM3");
      ASSERT_EQ(link_->Open(), S_OK);
      device_ = pty_.Master();
    } else {
      // The link connects to the listener first; the accepted socket then plays the device.
      link_ = std::make_unique<CSMSTcpLink>("127.0.0.1", listener_.Port());
      ASSERT_EQ(link_->Open(), S_OK);
      accepted_ = listener_.Accept();
      device_ = accepted_.Get();
    }
    // Short waits keep the runs fast: a receive that must time out costs about 300 ms, while the
    // default silence alone takes a second or more (see LinkSilence).
    link_->silence = 50ms;
    link_->receive_timeout = 300ms;
    link_->SetLogPath(LogFile());
  }

  void DeviceSays(std::string_view bytes) { ASSERT_TRUE(link_test::WriteAll(device_, bytes)); }
  std::string DeviceHeard() { return link_test::ReadUntilQuiet(device_); }
  void DeviceHangsUp() {
    if (GetParam() == Transport::kSerial)
      pty_.CloseMaster();
    else
      accepted_.Reset();
  }
  std::filesystem::path LogFile() const { return dir_ / "link.log"; }
  std::string LogText() const { return ReadFileText(LogFile()); }

  // Members are built in declaration order, so dir_ exists before hives_ takes its path, and dir_
  // outlives it.
  TempDir dir_;
  ScopedTestRegistry hives_{dir_.path().string()};
  ScopedThreadLocale english_{LANG_ENGLISH_US};
  PseudoTerminal pty_;
  Listener listener_;
  UniqueFd accepted_;
  int device_ = -1;
  // Declared last so it is destroyed first: the link closes before the pseudo-terminal and the
  // socket go.
  std::unique_ptr<CSMSLink> link_;
};

INSTANTIATE_TEST_SUITE_P(Links, LinkConversation,
                         ::testing::Values(Transport::kSerial, Transport::kTcp),
                         [](const auto& param_info) {
                           return param_info.param == Transport::kSerial ? "Serial" : "Tcp";
                         });

TEST_P(LinkConversation, CommandJudgesTheAnswerByTheExpectedText) {
  link_->SetTerminator('\n');
  // Written before the command, the answer waits in the connection until the link reads it, and it
  // starts with the echoed command.
  DeviceSays("ATI\r\r\nSIM900 R11.0\r\n\r\nOK\r\n");
  EXPECT_EQ(link_->Command("ATI", "OK", 0), S_OK);
  EXPECT_EQ(DeviceHeard(), "ATI\r");
  EXPECT_STREQ(link_->Answer(), "ATI\r\r\nSIM900 R11.0\r\n\r\nOK\r\n");

  DeviceSays("AT+CPMS?\r\r\nERROR\r\n");
  // The answer lacks "OK", so the command fails, while Answer still holds every byte that came.
  EXPECT_EQ(link_->Command("AT+CPMS?", "OK", 0), E_FAIL);
  EXPECT_STREQ(link_->Answer(), "AT+CPMS?\r\r\nERROR\r\n");
}

TEST_P(LinkConversation, SilenceCompletesAnAnswerOnlyWithMinimumAndTerminator) {
  struct Case {
    char terminator;
    std::string_view answer;
    std::size_t minimum;
    HRESULT result;
  };
  // Traced: "OK\r\n" is 4 bytes, so a minimum of 5 is never reached and the receive runs to its
  // 300 ms time-out, while a minimum of 4 completes at the first silence.
  const Case cases[] = {
      {'\n', "AT+CMGS=20\r\r\n> ", 0, SMS_E_TIMEOUT},  // a prompt is no line
      {0, "AT+CMGS=20\r\r\n> ", 0, S_OK},
      {'\n', "OK\r\n", 5, SMS_E_TIMEOUT},  // one byte short of the minimum
      {'\n', "OK\r\n", 4, S_OK},
      {0, "", 0, S_OK},  // nothing asked for, nothing needed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answer \"" << c.answer << "\" minimum " << c.minimum);
    link_->SetTerminator(c.terminator);
    DeviceSays(c.answer);
    EXPECT_EQ(link_->ReceiveAnswer(c.minimum), c.result);
    // Even a timed-out receive keeps its bytes in Answer, and each receive starts afresh, since no
    // case sees the previous case's bytes.
    EXPECT_EQ(link_->Answer(), c.answer);
  }
}

TEST_P(LinkConversation, ADeviceThatNeverAnswersTimesOutWithoutADump) {
  // Nothing is sent, so the 2 bytes never arrive; the log gets the time-out line but no answer
  // dump.
  EXPECT_EQ(link_->ReceiveAnswer(2), SMS_E_TIMEOUT);
  EXPECT_EQ(link_->Command("AT", "OK", 0), E_FAIL);  // the time-out is not passed on
  const std::string log = LogText();
  EXPECT_NE(log.find("recv timeout"), std::string::npos) << log;
  EXPECT_EQ(log.find("recv <<<"), std::string::npos) << log;
}

TEST_P(LinkConversation, AStreamIsReadUntilTheBufferIsFullWhateverTheTimeOut) {
  // The time-out is only looked at in silences, so a device that keeps sending is read on.
  link_->receive_timeout = 0ms;
  link_->silence = 1000ms;
  // 100 bytes more than the buffer holds, written on its own thread because a write this large can
  // block until the link reads.
  const std::string stream(CSMSLink::kAnswerSize + 100, 'x');
  std::thread device([&] { link_test::WriteAll(device_, stream); });
  EXPECT_EQ(link_->ReceiveAnswer(0), S_OK);
  device.join();
  // One byte of the buffer is kept for the closing NUL, so kAnswerSize - 1 characters are read and
  // the last 101 stay unread.
  EXPECT_EQ(std::strlen(link_->Answer()), CSMSLink::kAnswerSize - 1);
  EXPECT_NE(LogText().find("recv <<<"), std::string::npos);
}

TEST_P(LinkConversation, NulBytesAreCountedAndKeptExceptWhereTheSerialLineStripsThem) {
  const std::string_view sent("\0+CMGL\0\r\n", 9);
  // The serial settings strip NUL bytes by default, as the port driver does.
  const std::string_view kept = GetParam() == Transport::kTcp ? sent : "+CMGL\r\n";
  char buffer[64];
  DeviceSays(sent);
  // Receive asks for exactly the bytes this transport delivers: all 9 over TCP, 7 over the serial
  // line.
  ASSERT_EQ(link_->Receive(buffer, sizeof buffer, kept.size()), S_OK);
  EXPECT_EQ(std::string_view(buffer, kept.size()), kept);
  EXPECT_EQ(buffer[kept.size()], '\0');
  // Built with the view's size, so the NUL bytes stay in; the dump ends the log.
  const std::string dump = "recv <<<\n" + std::string(kept);
  EXPECT_NE(LogText().find("recv min=" + std::to_string(kept.size()) +
                           " recv=" + std::to_string(kept.size())),
            std::string::npos);
  EXPECT_EQ(LogText().substr(LogText().size() - dump.size()), dump);
}

TEST_P(LinkConversation, APeerThatHangsUpEndsTheReceiveAtOnce) {
  link_->receive_timeout = 5s;  // a link that missed the hang-up would end in a time-out
  DeviceSays("AT+CMGL=4\r\r\n+CMGL: 1,0,,23\r\n");
  DeviceHangsUp();
  // Fewer than 200 bytes came before the hang-up; the receive ends with SMS_E_NOT_CONNECTED, not a
  // time-out, and dumps nothing.
  EXPECT_EQ(link_->ReceiveAnswer(200), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(link_->Command("AT", "OK", 0), E_FAIL);
  const std::string log = LogText();
  EXPECT_NE(log.find("recv char error - C700000A "), std::string::npos) << log;
  EXPECT_EQ(log.find("recv <<<"), std::string::npos) << log;
}

TEST_P(LinkConversation, SendLineEndsTextWithCarriageReturn) {
  struct Case {
    const char* text;
    std::string_view heard;
  };
  // A null text sends nothing yet succeeds; an empty text sends the carriage return alone.
  const Case cases[] = {{nullptr, ""}, {"", "\r"}, {"AT+CMGF=0", "AT+CMGF=0\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(link_->SendLine(c.text), S_OK);
    EXPECT_EQ(DeviceHeard(), c.heard);
  }
}

TEST_P(LinkConversation, AClosedLinkMovesNoBytes) {
  link_->Close();
  std::uint8_t byte = 0xFF;
  EXPECT_EQ(link_->RecvChar(&byte, false), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(link_->SendChar('A', false), SMS_E_NOT_CONNECTED);
  EXPECT_EQ(link_->SendLine("AT"), E_FAIL);
  EXPECT_NE(LogText().find("send char error - C700000A "), std::string::npos);
}

TEST_P(LinkConversation, TheLogShowsTheExchangeLineByLine) {
  // With TZ at UTC, the local time in the log equals the overridden clock, 12:30:05 on 15 January
  // 2008.
  ScopedEnv utc("TZ", "UTC");
  tzset();
  using namespace std::chrono;
  ScopedClockOverride clock(sys_days{2008y / January / 15} + 12h + 30min + 5s);
  char stamp[32];
  // Each log line starts with the logging thread's id modulo 1000000 in six digits; the link logs
  // on this thread, so this thread's id is expected.
  std::snprintf(stamp, sizeof stamp, "%06u 15.01.2008 12:30:05 ",
                static_cast<unsigned>(::syscall(SYS_gettid)) % 1000000);
  const std::string ts = stamp;

  link_->SetTerminator('\n');
  DeviceSays("AT\r\r\nOK\r\n");
  EXPECT_EQ(link_->Command("AT", "OK", 0), S_OK);
  // recv=9 counts A, T, CR, CR, LF, O, K, CR, LF; the sent line appears as AT with no carriage
  // return.
  EXPECT_EQ(LogText(), "\n" + ts + "send >>>\nAT\n" + ts + "recv min=5 recv=9\n" + ts +
                           "recv <<<\nAT\r\r\nOK\r\n");
  tzset();  // once TZ is back
}

TEST_P(LinkConversation, VerboseByteMovesAreLogged) {
  DeviceSays("K");
  std::uint8_t byte = 0;
  EXPECT_EQ(link_->SendChar('A', true), S_OK);
  EXPECT_EQ(link_->RecvChar(&byte, true), S_OK);
  EXPECT_EQ(byte, 'K');
  EXPECT_EQ(link_->RecvChar(&byte, true), kRecvSilence);
  EXPECT_EQ(byte, 0);
  const std::string log = LogText();
  for (const char* line : {"send char >>> 0x41\n", "recv char >>> 0x4B\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_TRUE(log.ends_with("recv char timeout 500")) << log;
}

// The one test on the real waits: an answer is complete one silence after its last byte.
TEST(LinkSilence, ACommandTakesASecondLongerThanTheAnswer) {
  Listener listener;
  CSMSTcpLink link("127.0.0.1", listener.Port());
  ASSERT_EQ(link.Open(), S_OK);
  const UniqueFd device = listener.Accept();
  link.SetTerminator('\n');
  ASSERT_TRUE(link_test::WriteAll(device.Get(), "ATI\r\r\nOK\r\n"));
  // The answer is already waiting, so the time measured is the default silence after its last
  // byte, which must last a second or more.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.Command("ATI", "OK", 0), S_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
