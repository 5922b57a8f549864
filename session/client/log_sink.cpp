#include "session/client/log_sink.h"

#include <mutex>

#include "session/client/work_thread.h"

namespace {

// Recursive: the log thread's own overflow notice is posted while a line is being queued.
std::recursive_mutex sink_lock;
CWorkThread* sink = nullptr;

}  // namespace

void SetLogSink(CWorkThread* new_sink) {
  std::lock_guard guard(sink_lock);
  sink = new_sink;
}

void PostLogLine(std::uint8_t level, std::uint32_t thread_number, std::u16string_view thread_name,
                 std::u16string_view text) {
  std::lock_guard guard(sink_lock);
  if (sink == nullptr) return;
  auto record = std::make_unique<LogRecord>();
  record->level = level;
  record->time = GetLocalTime();
  record->thread_number = thread_number;
  record->thread_name = thread_name;
  record->text = text;
  sink->QueueRecord(std::move(record));
}
