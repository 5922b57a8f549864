/*
 * Tests the gateway log's line format, its severity filtering and its thread safety, with the
 * clock pinned and the time zone set to UTC by the fixture. Lines reach the test through the
 * writer that Collect hands to the log, which appends each line to lines_. Where only the text of
 * one line matters, the test calls FormatLogLine directly.
 */
#include "gateway/common/gateway_log.h"

#include <time.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "testsupport/scoped_env.h"

namespace {

using namespace std::chrono;

const system_clock::time_point kPinned = sys_days{2026y / December / 13} + 3h + 40min + 12s + 345ms;

/// Pins the clock and the time zone (UTC), and collects what the log writes.
class GatewayLogTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so TZ is already UTC0 when tzset makes the C
  // library read it.
  GatewayLogTest() { tzset(); }
  // tz_ is reset first, so the original TZ is back in place before tzset reads it again for the
  // tests that follow.
  ~GatewayLogTest() override {
    tz_.reset();
    tzset();
  }

  GatewayLog::LineWriter Collect() {
    return [this](std::string_view line) { lines_.emplace_back(line); };
  }

  // Optional so that a test can swap in another zone with emplace, as LocalTimeFollowsTheTimeZone
  // does.
  std::optional<ScopedEnv> tz_{std::in_place, "TZ", "UTC0"};
  ScopedClockOverride clock_{kPinned};
  std::vector<std::string> lines_;
};

TEST_F(GatewayLogTest, LineCarriesLocalTimeLevelLetterAndSubsystem) {
  GatewayLog log(kLogLevelAll, Collect());
  log.Warning("device 'Modem 1'", "no answer");
  log.Error("gateway", "stopped");
  log.Info("clients", "listening");
  log.Debug("device 'Modem 1'", "AT+CMGL=4");
  EXPECT_EQ(lines_, (std::vector<std::string>{
                        "2026-12-13 03:40:12 W device 'Modem 1': no answer\n",
                        "2026-12-13 03:40:12 E gateway: stopped\n",
                        "2026-12-13 03:40:12 I clients: listening\n",
                        "2026-12-13 03:40:12 D device 'Modem 1': AT+CMGL=4\n",
                    }));
}

TEST_F(GatewayLogTest, LocalTimeFollowsTheTimeZone) {
  // In POSIX notation MSK-3 is three hours east of UTC, so the pinned 03:40:12 reads as 06:40:12.
  tz_.emplace("TZ", "MSK-3");
  tzset();
  EXPECT_EQ(FormatLogLine(kPinned, LogSeverity::Info, "gateway", "x"), "2026-12-13 06:40:12 I gateway: x\n");
}

// Outside input can neither start a line of its own nor send the terminal showing the log an
// escape sequence; tabs and text beyond ASCII pass as they are.
TEST_F(GatewayLogTest, ControlCharactersInTheTextAreEscaped) {
  const struct {
    std::string_view text;
    std::string_view written;
  } cases[] = {
      {"ERROR\r\n2026-01-01 00:00:00 E forged", "ERROR\\r\\n2026-01-01 00:00:00 E forged"},
      {"user '\x1b[2J\x1b]0;title\x07'", "user '\\x1B[2J\\x1B]0;title\\x07'"},
      {std::string_view("a\0b\x1a\x7f", 5), "a\\x00b\\x1A\\x7F"},
      {"col\tumn Привет", "col\tumn Привет"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(FormatLogLine(kPinned, LogSeverity::Warning, "clients", entry.text),
              "2026-12-13 03:40:12 W clients: " + std::string(entry.written) + "\n");
  }
}

TEST(GatewayLogLevel, LevelsAsTheConfigurationUtilityShowsThem) {
  const struct {
    int level;
    LogSeverity most_detailed;
  } kCases[] = {
      {-7, LogSeverity::Warning}, {0, LogSeverity::Warning}, {1, LogSeverity::Error},   {3, LogSeverity::Error},
      {4, LogSeverity::Warning},  {5, LogSeverity::Warning}, {6, LogSeverity::Info},    {254, LogSeverity::Info},
      {255, LogSeverity::Debug},  {1000, LogSeverity::Debug},
  };
  // The levels map in bands: zero and below to Warning, 1 to 3 to Error, 4 and 5 to Warning, 6 to
  // 254 to Info, and 255 and above to Debug. The level is printed when a case fails.
  for (const auto& c : kCases) EXPECT_EQ(MostDetailedSeverity(c.level), c.most_detailed) << c.level;
}

TEST_F(GatewayLogTest, FiltersByLevelAndFollowsALevelChange) {
  GatewayLog log(kLogLevelErrors, Collect());
  const auto write_all = [&] {
    lines_.clear();
    log.Error("s", "e");
    log.Warning("s", "w");
    log.Info("s", "i");
    log.Debug("s", "d");
    std::string letters;
    // Character 20 is the severity letter, because the timestamp takes 19 characters and a space
    // follows it.
    for (const std::string& line : lines_) letters += line[20];
    return letters;
  };
  EXPECT_EQ(write_all(), "E");
  log.SetLogLevel(kLogLevelWarnings);
  EXPECT_EQ(write_all(), "EW");
  log.SetLogLevel(kLogLevelInfo);
  EXPECT_EQ(write_all(), "EWI");
  log.SetLogLevel(kLogLevelAll);
  EXPECT_EQ(write_all(), "EWID");
}

TEST_F(GatewayLogTest, LinesFromManyThreadsStayWhole) {
  std::string written;
  GatewayLog log(kLogLevelAll, [&](std::string_view line) {
    for (const char c : line) written.push_back(c);  // byte by byte: interleaving would show
  });
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLinesEach; ++i) log.Info("thread " + std::to_string(t), "line");
    });
  for (std::thread& thread : threads) thread.join();
  std::size_t whole = 0;
  for (std::size_t start = 0; start < written.size();) {
    const std::size_t end = written.find('\n', start);
    const std::string line = written.substr(start, end - start);
    // A whole line is 36 characters: 20 for the timestamp and its space, "I ", "thread N" with a
    // one-digit N, and ": line". A line spliced from two writes would break its length or its
    // ends.
    whole += line.size() == 36 && line.ends_with(": line") && line.starts_with("2026-12-13 03:40:12 I thread ");
    start = end + 1;
  }
  EXPECT_EQ(whole, std::size_t{kThreads * kLinesEach});
}

}  // namespace
