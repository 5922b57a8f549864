/*
 * Runs a work thread that, between its stage-1 Open and Close, is the process's log sink.
 * PrintQueued takes each queued record, formats it through FormatLogLine and RenderLogLine, and
 * writes it to one file descriptor, with ANSI colour sequences when colours are on. Run wakes on
 * the stop or queue event, or once a minute, and drains the queue each time.
 */
#include "push/output_translator.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "platform/codepage.h"
#include "push/console_colour.h"
#include "session/client/log_sink.h"

namespace {

// The log thread waits for lines without a time limit; this is how often it looks again.
constexpr std::chrono::milliseconds kIdleWait{60000};

/// Writes all of `bytes` to `fd`, giving up on an error (a log line is not worth more).
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // Partial writes continue from where they stopped; a return of 0 or -1 drops the rest of the
    // line.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::u16string FormatLogLine(const LogRecord& record) {
  const SYSTEMTIME& t = record.time;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "L%03u [%02u.%02u.%04u %02u:%02u:%02u-%03u] (", unsigned{record.level},
                unsigned{t.wDay}, unsigned{t.wMonth}, unsigned{t.wYear}, unsigned{t.wHour}, unsigned{t.wMinute},
                unsigned{t.wSecond}, unsigned{t.wMilliseconds});
  // The stamp is plain ASCII, so widening each char one by one is exact.
  std::u16string line(stamp, stamp + std::char_traits<char>::length(stamp));
  line += record.thread_name;
  line += u")->";
  line += record.text;
  return line;
}

std::string RenderLogLine(const LogRecord& record, bool colours) {
  const auto attribute = colours ? LevelConsoleAttribute(record.level) : std::nullopt;
  std::string bytes = attribute ? AnsiColourSequence(*attribute) : std::string();
  bytes += TerminalFromWide(FormatLogLine(record));
  // The reset follows even when the level has no colour.
  if (colours) bytes += kAnsiColourReset;
  bytes += '\n';
  return bytes;
}

// isatty gives 1 only for a terminal, so pipes and files get no colour sequences.
COutputTranslator::COutputTranslator(int fd) : COutputTranslator(fd, ::isatty(fd) == 1) {}

COutputTranslator::COutputTranslator(int fd, bool colours)
    : CWorkThread(nullptr, 0, u"OutputTranslator"), fd_(fd), colours_(colours) {
  lets_one_through_on_overflow_ = true;
}

COutputTranslator::~COutputTranslator() { Stop(); }

void COutputTranslator::Open(int stage) {
  if (stage == 1) SetLogSink(this);
}

void COutputTranslator::Close(int stage) {
  if (stage != 1) return;
  SetLogSink(nullptr);
  PrintQueued();  // the thread's own last lines
}

void COutputTranslator::Run(bool /*restarted*/) {
  Log(kLogTrace, u"Версия обмена: 2.1");
  std::array<CAutoResetEvent*, 2> events{&stop_event_, &queue_event_};
  for (;;) {
    const int signalled = WaitForEvents(events, kIdleWait);
    PrintQueued();
    // Event 0 is the stop event. The queue is drained before returning, and also after each
    // one-minute idle wake.
    if (signalled == 0) return;
  }
}

void COutputTranslator::PrintQueued() {
  while (RecordPtr record = TakeRecord()) {
    // Other record kinds are taken off the queue and dropped.
    if (record->kind != RecordKind::kLogLine) continue;
    WriteAll(fd_, RenderLogLine(static_cast<const LogRecord&>(*record), colours_));
  }
}
