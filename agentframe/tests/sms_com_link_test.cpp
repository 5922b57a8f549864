// Opening and closing a serial port: the port mapping, exclusive use, the line settings
// and the log lines of both.
#include "agentframe/sms_com_link.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <sstream>

#include "agentframe/serial_port_path.h"
#include "agentframe/tests/link_test_peers.h"
#include "core/result_codes.h"
#include "platform/registry.h"
#include "platform/thread_locale.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// This is the width of the timestamp prefix, measured on a sample prefix, so it can be stripped
// from each log line.
constexpr std::size_t kTimestampLength = std::string_view("000412 15.01.2008 12:30:05 ").size();

// dir_ must be constructed before hives_, which keeps its registry inside it. The pseudo-terminal
// exists before SetUp maps COM3 to its slave.
class ComLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(pty_.SlavePath().empty());
    MapPort("COM3", pty_.SlavePath());
  }

  void MapPort(std::string_view port, std::string_view path) {
    ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, port, path), ERROR_SUCCESS);
  }
  std::unique_ptr<CSMSComLink> MakeLink(std::string port) {
    auto link = std::make_unique<CSMSComLink>(std::move(port));
    link->SetLogPath(LogFile());
    // Short time limits keep any waiting receive from slowing the tests.
    link->silence = 50ms;
    link->receive_timeout = 300ms;
    return link;
  }
  std::filesystem::path LogFile() const { return dir_ / "com.log"; }
  std::string LogText() const {
    std::ifstream in(LogFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir_;
  ScopedTestRegistry hives_{dir_.path().string()};
  ScopedThreadLocale english_{LANG_ENGLISH_US};
  link_test::PseudoTerminal pty_;
};

TEST_F(ComLinkTest, OpenAndCloseAreLoggedOnce) {
  auto link = MakeLink("COM3");
  ASSERT_EQ(link->Open(), S_OK);
  // A second Open on an open link logs a Close before its Open.
  ASSERT_EQ(link->Open(), S_OK);  // reopening closes first
  link->Close();
  link->Close();  // already closed: nothing more
  const std::string log = LogText();
  std::istringstream lines(log);
  std::vector<std::string> tails;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) tails.push_back(line.substr(kTimestampLength));
  // The second Close on an already closed link adds nothing, so four lines result.
  EXPECT_EQ(tails, (std::vector<std::string>{"Open COM3 port...", "Close COM3 port...",
                                             "Open COM3 port...", "Close COM3 port..."}))
      << log;
}

TEST_F(ComLinkTest, AMissingPortIsNotConnectedAndLoggedWithItsText) {
  // COM7 points at a path that does not exist. LPT1 has no mapping and is not a COMn name.
  MapPort("COM7", (dir_ / "no-such-device").string());
  for (const char* port : {"COM7", "LPT1"}) {  // mapped to nothing; no mapping at all
    SCOPED_TRACE(port);
    EXPECT_EQ(MakeLink(port)->Open(), SMS_E_NOT_CONNECTED);
    const std::string line =
        std::string("Open ") + port +
        " port... - C700000A Not connected to the device, or the port does not exist.";
    // The log accumulates across iterations, so only its last line is checked.
    EXPECT_TRUE(LogText().ends_with(line)) << LogText();
  }
}

TEST_F(ComLinkTest, APortInUseIsRefused) {
  auto first = MakeLink("COM3");
  auto second = MakeLink("COM3");
  ASSERT_EQ(first->Open(), S_OK);
  // The first link holds the port exclusively, so the second open fails. Its log line carries code
  // C7000004.
  EXPECT_EQ(second->Open(), SMS_E_PORT_ACCESS);
  EXPECT_NE(LogText().find("Open COM3 port... - C7000004 "), std::string::npos) << LogText();
  first->Close();
  EXPECT_EQ(second->Open(), S_OK);  // the first link let go of the port
}

TEST_F(ComLinkTest, SettingsTheLineCannotTakeLeaveThePortFree) {
  auto link = MakeLink("COM3");
  link->settings.baud_rate = 12345;
  // The refused speed must not leave the port held, as the following successful open shows.
  EXPECT_EQ(link->Open(), E_INVALIDARG);
  link->settings.baud_rate = 9600;
  EXPECT_EQ(link->Open(), S_OK);
}

TEST_F(ComLinkTest, TheLineIsRawWithTheAgentsSettings) {
  auto link = MakeLink("COM3");
  link->settings.baud_rate = 115200;
  // A pseudo-terminal keeps 8 bits without parity whatever it is told; data bits and
  // parity are covered by the termios mapping's own test.
  link->settings.stop_bits = SerialSettings::StopBits::Two;
  link->settings.rts = SerialSettings::LineControl::Handshake;
  // Opened before the link claims the port, to read back what the link set.
  const UniqueFd observer(::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(observer.Valid());
  ASSERT_EQ(link->Open(), S_OK);
  termios line{};
  ASSERT_EQ(::tcgetattr(observer.Get(), &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), speed_t{B115200});
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | CLOCAL | CREAD),
            tcflag_t{CSTOPB | CRTSCTS | CLOCAL | CREAD});
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO), tcflag_t{0});
  // Input CR translation and output processing are off, so bytes pass unchanged in both
  // directions.
  EXPECT_EQ(line.c_iflag & ICRNL, tcflag_t{0});
  EXPECT_EQ(line.c_oflag & OPOST, tcflag_t{0});
}

TEST_F(ComLinkTest, NulBytesStayWhenStrippingIsOff) {
  auto link = MakeLink("COM3");
  link->settings.null_strip = false;
  ASSERT_EQ(link->Open(), S_OK);
  // The explicit length keeps the embedded NUL in the view.
  const std::string_view sent("A\0B\r\n", 5);
  ASSERT_TRUE(link_test::WriteAll(pty_.Master(), sent));
  char buffer[16];
  // The link is asked for the five bytes that were sent, and all of them, NUL included, must
  // arrive.
  ASSERT_EQ(link->Receive(buffer, sizeof buffer, sent.size()), S_OK);
  EXPECT_EQ(std::string_view(buffer, sent.size()), sent);
}

TEST_F(ComLinkTest, HardwareFlowControlSettingsStillTalkOverAPseudoTerminal) {
  auto link = MakeLink("COM3");
  link->settings.cts_output_flow = true;
  link->settings.rts = SerialSettings::LineControl::Handshake;
  link->settings.abort_on_error = true;
  // With '\n' as the terminator, the echoed "AT\r" followed by "\r\nOK\r\n" is read up to the OK
  // line.
  link->SetTerminator('\n');
  ASSERT_EQ(link->Open(), S_OK);
  // The device's echo and reply are queued before the command is sent.
  ASSERT_TRUE(link_test::WriteAll(pty_.Master(), "AT\r\r\nOK\r\n"));
  EXPECT_EQ(link->Command("AT", "OK", 0), S_OK);
  // The device side receives the command followed by a carriage return, and nothing else.
  EXPECT_EQ(link_test::ReadUntilQuiet(pty_.Master()), "AT\r");
}

}  // namespace
