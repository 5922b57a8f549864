// The timed chores of the messages service: finishing messages that waited too long, taking
// messages other applications put into the submit table, and removing old messages.
#pragma once

#include <algorithm>
#include <chrono>

#include "gateway/common/config_snapshot.h"
#include "gateway/common/gateway_log.h"
#include "gateway/store/message_store.h"

struct QueueUpkeepIntervals {
  std::chrono::milliseconds expiry{30'000};     // between looks for messages that waited too long
  std::chrono::milliseconds cleanup{3'600'000};  // between removals of old messages
  int submit_batch = 500;                        // submitted rows taken per scan
};

class QueueUpkeep {
 public:
  /// Works over `store` (the calling thread's) with the service `parameters`.
  QueueUpkeep(MessageStore& store, const ServiceParameters& parameters, GatewayLog& log,
              QueueUpkeepIntervals intervals = {});

  /// Does the chores that are due at `now`. `*queued` tells whether messages were added to
  /// the queue (the senders should look). Returns false on a database failure.
  bool Tick(std::chrono::steady_clock::time_point now, bool* queued, DbError* error);

 private:
  bool ExpireWaiting(DbError* error);
  bool TakeSubmitted(bool* queued, DbError* error);
  bool RemoveOld(DbError* error);

  MessageStore& store_;
  const ServiceParameters& parameters_;
  GatewayLog& log_;
  QueueUpkeepIntervals intervals_;
  std::chrono::steady_clock::time_point next_expiry_{};
  std::chrono::steady_clock::time_point next_scan_{};
  std::chrono::steady_clock::time_point next_cleanup_{};
};
