// The command line of TelvaneDeviceSim: which device it plays, where it listens, and the
// switches that make it slow or faulty.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// Faults the GSM modem can be told to show.
struct GsmFaults {
  int fail_submits = 0;                // the next N submits get +CMS ERROR: 500
  bool error_after_pdu = false;        // plain ERROR after every PDU
  bool no_prompt = false;              // AT+CMGS/AT+CMGW never prompt
  bool silent_after_pdu = false;       // no answer at all after a PDU
  bool cmgl_error_when_empty = false;  // ERROR to AT+CMGL when the memory is empty
  int drop_after = 0;                  // drop each connection after N commands (0: never)
};

/// Everything the simulator is told at start. Durations are members so tests can shorten
/// them.
struct SimOptions {
  std::string device = "gsm";
  std::string pty_link;  // make a pseudo-terminal and link its slave here
  int tcp_port = -1;     // listen on 127.0.0.1 on this port (0: any free port)
  bool echo = true;
  std::chrono::milliseconds report_delay{1000};
  std::string spool_dir;
  std::chrono::milliseconds spool_interval{200};
  std::string log_path;
  std::chrono::milliseconds latency{0};
  int memory_size = 30;
  std::uint8_t first_reference = 1;  // the message reference of the first accepted submit
  GsmFaults faults;
};

/// What the command line asks for.
struct ParsedOptions {
  enum class Action { kRun, kHelp, kError };
  Action action = Action::kRun;
  SimOptions options;
  std::string error;  // one line, for kError
};

/// Parses the arguments after the program name. Unknown options, missing or malformed
/// values, and anything but exactly one of --pty and --tcp give kError with one line.
ParsedOptions ParseSimOptions(std::span<const std::string_view> args);

/// The --help text.
std::string_view SimUsage();
