/*
 * Does the messages service's timed chores over the calling thread's store, each on its own
 * steady-clock deadline. Tick checks each deadline in turn and runs whatever chore is due. Expiry
 * runs every `expiry` interval. The submit-table scan runs only when SMSSendFromDB is 1, and
 * cleanup only when SMSSaveTime is positive. The first database failure ends the round with false.
 * The chores that come after it wait for a later Tick.
 */
#include "gateway/runtime/queue_upkeep.h"

#include "gateway/common/gateway_codes.h"
#include "gateway/devices/agent_host.h"

namespace {

// Converts SMSSendTimeout from minutes into the day fractions that LocalDayCountNow counts in.
constexpr double kMinutesPerDay = 24 * 60;

}  // namespace

QueueUpkeep::QueueUpkeep(MessageStore& store, const ServiceParameters& parameters,
                         GatewayLog& log, QueueUpkeepIntervals intervals)
    : store_(store), parameters_(parameters), log_(log), intervals_(intervals) {}

bool QueueUpkeep::Tick(std::chrono::steady_clock::time_point now, bool* queued,
                       DbError* error) {
  *queued = false;
  // The deadlines start at the steady clock's epoch, so the first Tick finds every enabled chore
  // due.
  if (now >= next_expiry_) {
    // The next deadline is set before the chore runs, so a chore that fails also waits a full
    // interval before it is tried again.
    next_expiry_ = now + intervals_.expiry;
    if (!ExpireWaiting(error)) return false;
  }
  if (parameters_.send_from_db == 1 && now >= next_scan_) {
    // SMSSendFromDBTime is taken as seconds; a value of 0 or a negative value is raised to one
    // second.
    next_scan_ = now + std::chrono::seconds(std::max(parameters_.send_from_db_time, 1));
    if (!TakeSubmitted(queued, error)) return false;
  }
  // An SMSSaveTime of 0 or less turns the cleanup off.
  if (parameters_.save_time > 0 && now >= next_cleanup_) {
    next_cleanup_ = now + intervals_.cleanup;
    if (!RemoveOld(error)) return false;
  }
  return true;
}

// Queued messages no module took, and sent messages whose report never came, are finished
// after SMSSendTimeout minutes.
bool QueueUpkeep::ExpireWaiting(DbError* error) {
  // Worked example: with SMSSendTimeout = 30, the cutoff is now minus 30 / 1440 ≈ 0.0208 days, so
  // anything older than 30 minutes is finished with GATEWAY_E_QUEUE_TIMEOUT.
  const double cutoff = LocalDayCountNow() - parameters_.send_timeout / kMinutesPerDay;
  int finished = 0;
  if (!store_.ExpireOlderThan(cutoff, GATEWAY_E_QUEUE_TIMEOUT, &finished, error)) return false;
  if (finished > 0) {
    log_.Warning("messages", std::to_string(finished) + " message(s) finished after waiting " +
                                 std::to_string(parameters_.send_timeout) + " minutes");
  }
  return true;
}

bool QueueUpkeep::TakeSubmitted(bool* queued, DbError* error) {
  int taken = 0;
  int refused = 0;
  // Only a positive `taken` sets `*queued`, which tells the caller to wake the senders.
  if (!store_.TakeSubmitted(intervals_.submit_batch, &taken, &refused, error)) return false;
  if (taken > 0) {
    log_.Info("messages", std::to_string(taken) + " message(s) taken from the submit table");
    *queued = true;
  }
  if (refused > 0) {
    log_.Warning("messages", std::to_string(refused) + " row(s) of the submit table finished unsent: " +
                                 DescribeResult(GATEWAY_E_BAD_PHONE, GatewayResultText(GATEWAY_E_BAD_PHONE)));
  }
  return true;
}

bool QueueUpkeep::RemoveOld(DbError* error) {
  // SMSSaveTime is subtracted from the day count as it is, so it counts days; for example, 7 gives
  // a cutoff a week back.
  const double cutoff = LocalDayCountNow() - parameters_.save_time;
  int deleted = 0;
  // Only an SMSSaveDelUnreaded value of exactly 1 passes true.
  if (!store_.DeleteOlderThan(cutoff, parameters_.save_del_unreaded == 1, &deleted, error)) {
    return false;
  }
  if (deleted > 0) log_.Info("messages", std::to_string(deleted) + " old message(s) removed");
  return true;
}
