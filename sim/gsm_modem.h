// The simulated GSM modem's state and its message operations: submits taken from PDUs,
// status reports due later, incoming messages stored, deletions. The AT command table
// (gsm_commands.h) reads and changes this state; the modem itself knows no command syntax.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/at_reply.h"
#include "sim/json_log.h"
#include "sim/sim_options.h"
#include "sim/sms_memory.h"
#include "sim/spool_reader.h"

/// Settings a client changes with AT commands.
struct GsmSettings {
  bool echo = true;
  int cmee = 0;                   // 0 plain ERROR, 1 numeric reports, 2 verbose (numeric here)
  std::string service_centre = "+79160000000";
  std::array<std::string, 3> memories = {"SM", "SM", "SM"};  // AT+CPMS: read, write, receive
  std::string charset = "GSM";
  int creg = 0;
  int clip = 0;
};

/// What the PDU being typed after the prompt is for.
enum class PduPurpose { kSend, kStore };

class GsmModem {
 public:
  using Clock = std::chrono::steady_clock;

  /// A modem set up by `options` that records its events in `log`.
  GsmModem(const SimOptions& options, JsonLog& log);

  GsmSettings& settings() { return settings_; }
  /// The memory AT+CPMS selected for reading, listing and deleting; incoming messages
  /// and status reports arrive there too, so a client finds them where it looks.
  SmsMemory& memory() { return MemoryNamed(settings_.memories[0]); }
  /// The memory AT+CPMS selected for AT+CMGW.
  SmsMemory& write_memory() { return MemoryNamed(settings_.memories[1]); }
  /// The memory called `name` ("SM" or "ME"; anything else is taken as "SM").
  SmsMemory& MemoryNamed(std::string_view name) { return name == "ME" ? phone_memory_ : sim_memory_; }
  const GsmFaults& faults() const { return faults_; }
  JsonLog& log() { return log_; }

  /// Back to the settings of power-on (ATZ, AT&F).
  void ResetSettings();

  /// Starts taking a PDU of `tpdu_length` octets for `purpose`: the prompt, or no answer
  /// with the no-prompt fault.
  AtReply BeginPdu(PduPurpose purpose, int tpdu_length);

  /// Whether a PDU is expected after the prompt.
  bool AwaitingPdu() const { return awaiting_pdu_; }

  /// Takes the PDU typed after the prompt (hex, ended by Ctrl-Z) and answers it.
  AtReply FinishPdu(std::string_view hex);

  /// The client cancelled the PDU with ESC.
  AtReply CancelPdu();

  /// Stores the status reports whose time has come, as far as the memory has room.
  void StoreDueReports(Clock::time_point now);

  /// Stores every part of `message` from spool file `source`; false, storing nothing, when
  /// the memory lacks room for all of them.
  bool StoreIncoming(const SpoolMessage& message, std::string_view source);

  /// Deletes the message at `index`; false when the slot was empty or out of range.
  bool DeleteMessage(int index);

  /// A fresh reference for the concatenation header of a long incoming message.
  std::uint8_t NextConcatReference() { return next_concat_reference_++; }

 private:
  struct PendingReport {
    Clock::time_point due;
    std::uint8_t reference;
    std::string recipient;
  };

  AtReply Submit(std::string_view hex);
  AtReply StoreSubmit(std::string_view hex);
  std::string_view Refusal(std::string_view hex);
  void LogRefused(std::string_view hex, std::string_view reason);

  GsmSettings settings_;
  bool initial_echo_;
  SmsMemory sim_memory_;
  SmsMemory phone_memory_;
  GsmFaults faults_;
  int fail_submits_left_;
  std::chrono::milliseconds report_delay_;
  JsonLog& log_;
  std::uint8_t next_reference_;
  std::uint8_t next_concat_reference_ = 1;
  bool awaiting_pdu_ = false;
  PduPurpose pdu_purpose_ = PduPurpose::kSend;
  int pdu_length_ = 0;
  std::vector<PendingReport> pending_reports_;
};
