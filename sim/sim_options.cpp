/*
 * Parses the simulator's command line into SimOptions through two tables: flags that take no
 * value, and options whose setter parses and range-checks a value. ParseSimOptions walks the
 * arguments in order and hands each to ApplyArgument, which may consume the next argument as its
 * value. The first error ends parsing, and a later setting of the same option overrides an earlier
 * one. The choice between --pty and --tcp is checked only after all arguments are read.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <functional>

namespace {

// Upper bounds for parsed values: one hour for durations, the memory size, the TCP port range and
// the fault counts. All of them fit in int, so the casts below keep the value.
constexpr long long kMaxMilliseconds = 3'600'000;
constexpr long long kMaxMemorySize = 1000;
constexpr long long kMaxPort = 65535;
constexpr long long kMaxCount = 1'000'000;

// ParseSimOptions also accepts -h for help, which this text does not list; every other name here
// is matched through kValueOptions or kFlagOptions.
constexpr std::string_view kUsage =
    R"(Usage: TelvaneDeviceSim [--device gsm] (--pty LINK | --tcp PORT) [options]

Plays a GSM modem (GSM 07.05, PDU mode) for the AT phone agent and other AT software.

Where it listens (exactly one):
  --pty LINK              create a pseudo-terminal and make LINK a symbolic link to its
                          slave device; clients open LINK as a serial port
  --tcp PORT              listen on 127.0.0.1:PORT like a serial server (0: any free port)
One client at a time; the next one is served after the previous one has left.

Device:
  --device gsm            the device to play (only gsm so far)
  --echo-off              start with command echo off (ATE1 switches it on)
  --memory N              message memory size (default 30); a full memory refuses
                          AT+CMGW with +CMS ERROR: 322, and incoming messages wait
  --report-delay MS       a submit that asks for a status report gets one stored after
                          MS milliseconds (default 1000)
  --latency MS            wait MS milliseconds before each answer (default 0)

Incoming messages:
  --spool DIR             poll DIR every 200 ms; each NAME.sms file (first line the
                          sender's number, the rest the UTF-8 text) and each NAME.pdu file
                          (an SMS-DELIVER PDU in hex, with or without the service-centre
                          part) is stored in the memory and removed; a file that cannot be
                          read as one is renamed NAME.sms.bad or NAME.pdu.bad. Files whose
                          name starts with '.' are left alone: write to .NAME, then rename.

Record:
  --log FILE              append one JSON line per event (client connected or left,
                          submit accepted or refused, message stored or deleted)

Faults:
  --fail-submits N        answer the next N submits with +CMS ERROR: 500
  --error-after-pdu       answer every PDU with a plain ERROR
  --no-prompt             never prompt for the PDU after AT+CMGS or AT+CMGW
  --silent-after-pdu      never answer after a PDU
  --cmgl-error-when-empty answer AT+CMGL with ERROR while the memory is empty
  --drop-after N          answer N commands per connection, then drop the connection
                          when the next command arrives

  --help                  show this text
)";

// Reads a whole decimal number within [min, max].
bool ParseNumber(std::string_view text, long long min, long long max, long long& out) {
  // from_chars accepts an optional minus sign but no plus sign or spaces, and reports overflow as
  // an error. Trailing characters fail too, so "12ms" is refused. `out` is written only on
  // success.
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

using ValueSetter = std::function<bool(SimOptions&, std::string_view)>;
using FlagSetter = std::function<void(SimOptions&)>;

// Each setter factory binds a pointer to member, so one lambda shape serves every field of that
// kind. On a bad value the setter returns false and leaves the field unchanged.
ValueSetter Milliseconds(std::chrono::milliseconds SimOptions::*member) {
  return [member](SimOptions& o, std::string_view v) {
    long long ms = 0;
    if (!ParseNumber(v, 0, kMaxMilliseconds, ms)) return false;
    o.*member = std::chrono::milliseconds(ms);
    return true;
  };
}

ValueSetter Count(int SimOptions::*member, long long min, long long max) {
  return [=](SimOptions& o, std::string_view v) {
    long long n = 0;
    if (!ParseNumber(v, min, max, n)) return false;
    o.*member = static_cast<int>(n);
    return true;
  };
}

ValueSetter FaultCount(int GsmFaults::*member) {
  return [member](SimOptions& o, std::string_view v) {
    long long n = 0;
    if (!ParseNumber(v, 0, kMaxCount, n)) return false;
    o.faults.*member = static_cast<int>(n);
    return true;
  };
}

// An empty value, as in --pty=, is refused, so an empty pty_link keeps meaning that no link was
// given.
ValueSetter Text(std::string SimOptions::*member) {
  return [member](SimOptions& o, std::string_view v) {
    if (v.empty()) return false;
    o.*member = std::string(v);
    return true;
  };
}

FlagSetter Fault(bool GsmFaults::*member) {
  return [member](SimOptions& o) { o.faults.*member = true; };
}

struct ValueOption {
  std::string_view name;
  ValueSetter set;
};

struct FlagOption {
  std::string_view name;
  FlagSetter set;
};

// --device stores whatever it is given but accepts only "gsm", so any other name ends as a
// bad-value error.
const ValueOption kValueOptions[] = {
    {"--device", [](SimOptions& o, std::string_view v) { o.device = std::string(v); return v == "gsm"; }},
    {"--pty", Text(&SimOptions::pty_link)},
    {"--tcp", Count(&SimOptions::tcp_port, 0, kMaxPort)},
    {"--memory", Count(&SimOptions::memory_size, 1, kMaxMemorySize)},
    {"--report-delay", Milliseconds(&SimOptions::report_delay)},
    {"--latency", Milliseconds(&SimOptions::latency)},
    {"--spool", Text(&SimOptions::spool_dir)},
    {"--log", Text(&SimOptions::log_path)},
    {"--fail-submits", FaultCount(&GsmFaults::fail_submits)},
    {"--drop-after", FaultCount(&GsmFaults::drop_after)},
};

// Flags never take a value: "--echo-off=1" misses here, is then split at '=' and, matching no
// value option, is reported as unknown.
const FlagOption kFlagOptions[] = {
    {"--echo-off", [](SimOptions& o) { o.echo = false; }},
    {"--error-after-pdu", Fault(&GsmFaults::error_after_pdu)},
    {"--no-prompt", Fault(&GsmFaults::no_prompt)},
    {"--silent-after-pdu", Fault(&GsmFaults::silent_after_pdu)},
    {"--cmgl-error-when-empty", Fault(&GsmFaults::cmgl_error_when_empty)},
};

// A failure carries fresh default options; whatever was parsed before the error is dropped.
ParsedOptions Failure(std::string message) {
  ParsedOptions parsed;
  parsed.action = ParsedOptions::Action::kError;
  parsed.error = std::move(message);
  return parsed;
}

// Applies the argument at `i` (and its value, which may follow as the next argument or
// after '='). Returns an error line, empty on success.
std::string ApplyArgument(std::span<const std::string_view> args, std::size_t& i,
                          SimOptions& options) {
  std::string_view arg = args[i];
  // Flags are matched against the whole argument, before any '=' split.
  for (const FlagOption& flag : kFlagOptions) {
    if (arg != flag.name) continue;
    flag.set(options);
    return {};
  }
  std::string_view value;
  bool has_value = false;
  if (const auto eq = arg.find('='); eq != std::string_view::npos) {
    value = arg.substr(eq + 1);
    arg = arg.substr(0, eq);
    has_value = true;
  }
  for (const ValueOption& option : kValueOptions) {
    if (arg != option.name) continue;
    // Without '=', the next argument is taken as the value whatever it looks like, and i moves
    // past it. So "--log --help" logs to a file named --help rather than showing help.
    if (!has_value) {
      if (i + 1 >= args.size()) return std::string(arg) + " needs a value";
      value = args[++i];
    }
    if (!option.set(options, value))
      return "bad value for " + std::string(arg) + ": " + std::string(value);
    return {};
  }
  // The message names the argument as given, including any '=' part.
  return "unknown option: " + std::string(args[i]);
}

}  // namespace

ParsedOptions ParseSimOptions(std::span<const std::string_view> args) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Help wins only if it is reached before any error: "--bogus --help" fails on --bogus first.
    if (args[i] == "--help" || args[i] == "-h") {
      parsed.action = ParsedOptions::Action::kHelp;
      return parsed;
    }
    std::string error = ApplyArgument(args, i, parsed.options);
    if (!error.empty()) return Failure(std::move(error));
  }
  // tcp_port stays -1 unless --tcp was given, so "--tcp 0" (any free port) still counts. Giving
  // both or neither fails.
  const bool has_pty = !parsed.options.pty_link.empty();
  const bool has_tcp = parsed.options.tcp_port >= 0;
  if (has_pty == has_tcp) return Failure("give exactly one of --pty LINK and --tcp PORT");
  return parsed;
}

// Returns a view of a constant that lives for the whole program.
std::string_view SimUsage() { return kUsage; }
