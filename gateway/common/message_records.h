// The gateway's message records as its rules, devices and clients see them: an outgoing
// message with its state, a received message, and a delivery to one user. The store keeps
// them; nothing here touches the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Where an outgoing message came from.
enum class MessageOrigin : int32_t { Client = 0, Action = 1, Task = 2, Database = 3 };

/// Processing state of an outgoing message, as clients see it in PROCESS.
namespace out_process {
inline constexpr int32_t kQueued = 0;     // waiting for a module
inline constexpr int32_t kSending = 1;    // claimed by a device, or accepted and awaiting its report
inline constexpr int32_t kFinished = 2;   // failed, timed out, or no report came
inline constexpr int32_t kDelivered = 3;  // the status report said delivered
}  // namespace out_process

/// TP-MR of a message no device has accepted yet.
inline constexpr int32_t kNoHandle = -1;

struct OutgoingMessage {
  int64_t id = 0;  // assigned by the database on Enqueue
  int32_t user_id = 0;
  std::string phone;
  std::string text;
  uint8_t group_id = 0;
  uint8_t group_count = 0;
  uint8_t group_index = 0;
  MessageOrigin origin = MessageOrigin::Client;
  int32_t action_id = 0;  // the action that made it
  int32_t rule_id = 0;    // the send rule that chose its module
  int32_t thread_id = 0;  // device that took it
  int32_t module_id = 0;  // module that took it
  int32_t process = out_process::kQueued;
  int32_t errcode = 0;
  std::string errmsg;
  int32_t handle = kNoHandle;
  double time_created = 0;  // day counts (see platform/day_count.h), local time
  std::optional<double> time_sent;
  std::optional<double> time_done;
};

/// Received-message states (STATE of SMS_IN).
namespace in_state {
inline constexpr int32_t kWaitingPart = 0;  // one part of a long message, waiting for the rest
inline constexpr int32_t kReady = 1;        // whole (or given up waiting): the rules are due
inline constexpr int32_t kDone = 2;         // the rules were applied
}  // namespace in_state

struct IncomingMessage {
  int64_t id = 0;  // assigned by the database
  std::string phone;  // sender
  std::string text;
  std::string sc_phone;
  std::optional<double> sc_time;
  double time_received = 0;
  int32_t thread_id = 0;
  int32_t module_id = 0;
  uint8_t group_id = 0;
  uint8_t group_count = 0;
  uint8_t group_index = 0;
  int32_t rule_id = 0;
  int32_t state = in_state::kReady;
};

/// A message delivered to one user, as the client service hands it out.
struct UserIncomingMessage {
  IncomingMessage message;
  int32_t user_id = 0;
};
