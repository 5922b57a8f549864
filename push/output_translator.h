// The log thread: while it runs it is the process's log sink, and it prints each line on
// the console, coloured by level when the output is a terminal.
#pragma once

#include <cstdint>
#include <string>

#include "session/client/session_record.h"
#include "session/client/work_thread.h"

/// The printed form of a log line without colour or line end:
/// "L%03u [dd.mm.yyyy hh:mm:ss-mmm] (name)->text".
std::u16string FormatLogLine(const LogRecord& record);

/// The bytes printed for `record`: when `colours` is set, the colour of its level first
/// and the terminal's default colour after; the line in the terminal's charset; "\n".
std::string RenderLogLine(const LogRecord& record, bool colours);

class COutputTranslator : public CWorkThread {
 public:
  /// A log thread writing to `fd`, in colour when `fd` is a terminal.
  explicit COutputTranslator(int fd);
  /// As above, with colours switched on or off explicitly.
  COutputTranslator(int fd, bool colours);
  ~COutputTranslator() override;

 protected:
  void Open(int stage) override;
  void Close(int stage) override;
  void Run(bool restarted) override;

 private:
  void PrintQueued();

  int fd_;
  bool colours_;
};
