// Which module sends an outgoing message: the send rules pick the modules, the devices'
// connection states decide which of them can take it now.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "gateway/common/message_records.h"

/// A module chosen to send one message.
struct ModuleChoice {
  int32_t thread_id = 0;   // the device
  int32_t module_id = 0;   // ID of SMS_MODULES
  int32_t module_num = 0;  // NUM: the module number the device's agent knows
  int32_t rule_id = 0;     // the send rule that chose it
};

/// The device threads whose agents are connected now. Device workers report, routers read;
/// safe from any thread.
class DeviceAvailability {
 public:
  void SetConnected(int32_t thread_id, bool connected) {
    std::lock_guard lock(mutex_);
    if (connected) {
      connected_.insert(thread_id);
    } else {
      connected_.erase(thread_id);
    }
  }

  bool IsConnected(int32_t thread_id) const {
    std::lock_guard lock(mutex_);
    return connected_.count(thread_id) != 0;
  }

  /// The connected device threads now.
  std::set<int32_t> Connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<int32_t> connected_;
};

class SendRouter {
 public:
  virtual ~SendRouter() = default;

  /// The module that should send `message` now, or nothing while no module of its rule can
  /// (the message then waits in the queue).
  virtual std::optional<ModuleChoice> Choose(const OutgoingMessage& message,
                                             const DeviceAvailability& devices) const = 0;
};
