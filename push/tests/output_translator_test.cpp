/*
 * Checks the console log output. FormatLogLine lays out one record, RenderLogLine wraps it in
 * colour sequences chosen by level, and COutputTranslator prints queued records from its own
 * thread into a pipe. The queue limits are checked both when the translator is the log sink and
 * when it is not. Records carry fixed time fields, so expected lines can be written out in full.
 */
#include "push/output_translator.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/unique_fd.h"
#include "session/client/log_sink.h"
#include "testsupport/wait_until.h"

namespace {

// Sets every time field to fixed values, so the formatted line is the same on every run.
LogRecord PinnedRecord(std::uint8_t level, std::u16string_view name, std::u16string_view text) {
  LogRecord record;
  record.level = level;
  record.time.wYear = 2026;
  record.time.wMonth = 3;
  record.time.wDay = 5;
  record.time.wHour = 7;
  record.time.wMinute = 8;
  record.time.wSecond = 9;
  record.time.wMilliseconds = 45;
  record.thread_name = name;
  record.text = text;
  return record;
}

// The level is printed as three digits, then the time in brackets with milliseconds after a '-',
// the thread name in parentheses, "->" and the text. Empty name and text leave the bare frame.
TEST(LogLine, FormatsLevelTimeNameAndText) {
  EXPECT_EQ(FormatLogLine(PinnedRecord(3, u"CNCClient", u"Переполнение буффера обмена")),
            u"L003 [05.03.2026 07:08:09-045] (CNCClient)->Переполнение буффера обмена");
  EXPECT_EQ(FormatLogLine(PinnedRecord(254, u"", u"")), u"L254 [05.03.2026 07:08:09-045] ()->");
}

struct ColourCase {
  std::uint8_t level;
  bool colours;
  std::string prefix;  // expected colour sequence before the line
  std::string suffix;  // expected bytes after it
};

class LogLineColours : public testing::TestWithParam<ColourCase> {};

// With colours on, a known level gets a colour sequence before the line and a reset after it, and
// an unknown level gets only the reset. With colours off only the newline follows. The line itself
// is the UTF-16 line converted by TerminalFromWide.
TEST_P(LogLineColours, ColourFollowsLevelOnlyWhenAsked) {
  const ColourCase& c = GetParam();
  const LogRecord record = PinnedRecord(c.level, u"T", u"text");
  EXPECT_EQ(RenderLogLine(record, c.colours),
            c.prefix + TerminalFromWide(FormatLogLine(record)) + c.suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LogLineColours,
    testing::Values(ColourCase{1, true, "\x1b[94;40m", "\x1b[0m\n"},   // attribute 9: bright blue
                    ColourCase{2, true, "\x1b[97;101m", "\x1b[0m\n"},  // 207: bright white on bright red
                    ColourCase{3, true, "\x1b[91;40m", "\x1b[0m\n"},   // 12: bright red
                    ColourCase{4, true, "\x1b[93;40m", "\x1b[0m\n"},   // 14: yellow
                    ColourCase{5, true, "\x1b[96;40m", "\x1b[0m\n"},   // 11: bright cyan
                    ColourCase{255, true, "\x1b[92;40m", "\x1b[0m\n"},  // 10: bright green
                    ColourCase{7, true, "", "\x1b[0m\n"},              // unknown level: colour unchanged
                    ColourCase{3, false, "", "\n"}));

/// A pipe whose read end gathers what the log thread printed.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.Reset(fds[0]);
    write_end.Reset(fds[1]);
  }
  // Closing the write end first lets read return 0 at the end of the data instead of blocking.
  std::string ReadAll() {
    write_end.Reset();
    std::string out;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(read_end.Get(), buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    return out;
  }
  UniqueFd read_end;
  UniqueFd write_end;
};

// A thread object whose Run does nothing. It is used only to Log a record under the name "Worker".
class Worker : public CWorkThread {
 public:
  Worker() : CWorkThread(nullptr, 0, u"Worker") {}

 protected:
  void Run(bool) override {}
};

TEST(OutputTranslator, PrintsEveryLineAndNoColoursOffATerminal) {
  // The clock is pinned, so the time read here is the time the logged record carries, and the
  // expected line can be rebuilt exactly.
  ScopedClockOverride clock(std::chrono::system_clock::now());
  const SYSTEMTIME now = GetLocalTime();
  Pipe pipe;
  {
    COutputTranslator translator(pipe.write_end.Get());
    translator.Start();
    // Its start line shows that it has become the sink; it waits there for the start event.
    ASSERT_TRUE(telvane::test::WaitUntil([&] { return translator.QueueLength() != 0; }, std::chrono::seconds(2)));
    ASSERT_EQ(translator.QueueLength(), 1u);
    translator.SignalStart();
    Worker().Log(5, u"Hello");
  }
  const std::string printed = pipe.ReadAll();
  LogRecord expected = PinnedRecord(5, u"Worker", u"Hello");
  expected.time = now;
  EXPECT_NE(printed.find(RenderLogLine(expected, false)), std::string::npos) << printed;
  EXPECT_NE(printed.find(TerminalFromWide(u"->Останов потока\n")), std::string::npos) << "its own last line is printed too";
  // The pipe is not a terminal, so no escape byte may appear.
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);
}

// The 4002nd record still gets in, marked kLetThrough. Because the translator is the sink, its own
// overflow notice is queued ahead of that record, which makes 4003. From then on records are
// refused, and draining returns the 4001 records, the notice, then the signal.
TEST(OutputTranslator, LetsOneRecordThroughOnOverflow) {
  COutputTranslator translator(-1, false);
  SetLogSink(&translator);
  for (int i = 0; i < 4001; ++i) ASSERT_TRUE(translator.QueueRecord(std::make_unique<LogRecord>()));

  EXPECT_TRUE(translator.QueueRecord(std::make_unique<SignalRecord>()));
  EXPECT_EQ(translator.Overflow(), QueueOverflow::kLetThrough);
  EXPECT_EQ(translator.QueueLength(), 4003u) << "its own overflow notice is the record let through";
  EXPECT_FALSE(translator.QueueRecord(std::make_unique<LogRecord>()));
  SetLogSink(nullptr);

  for (int i = 0; i < 4001; ++i) translator.TakeRecord();
  RecordPtr notice = translator.TakeRecord();
  ASSERT_EQ(notice->kind, RecordKind::kLogLine);
  EXPECT_EQ(static_cast<LogRecord&>(*notice).text, u"Переполнение буффера обмена");
  EXPECT_EQ(translator.TakeRecord()->kind, RecordKind::kSignal);
}

// Not being the sink, it queues no notice: 4002 records are accepted, one more is let through, and
// the next is refused.
TEST(OutputTranslator, LetsOneRecordThroughWhenNotTheSink) {
  COutputTranslator translator(-1, false);
  for (int i = 0; i < 4002; ++i) ASSERT_TRUE(translator.QueueRecord(std::make_unique<LogRecord>()));
  EXPECT_EQ(translator.Overflow(), QueueOverflow::kOverflow);
  EXPECT_TRUE(translator.QueueRecord(std::make_unique<LogRecord>()));
  EXPECT_FALSE(translator.QueueRecord(std::make_unique<LogRecord>()));
  EXPECT_EQ(translator.QueueLength(), 4003u);
}

}  // namespace
