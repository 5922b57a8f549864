/*
 * Tracks failed logons in two maps, one keyed by user name and one by source address, under one
 * mutex because every worker shares the throttle. A failure updates both entries: the reply delay
 * doubles from first_delay with the larger of the two counts, and reaching failures_before_lockout
 * locks that key. Entries reset after a quiet window, are erased on success unless locked, and are
 * pruned once a map holds max_tracked keys.
 */
#include "gateway/clients/logon_throttle.h"

#include <algorithm>

#include "core/printable_text.h"

namespace {

// Rounds up: 90 seconds reads "2 minutes", and 60 seconds "1 minute".
std::string Minutes(std::chrono::milliseconds span) {
  const auto minutes = std::chrono::ceil<std::chrono::minutes>(span).count();
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

LogonThrottle::LogonThrottle(const LogonThrottleSettings& settings) : settings_(settings) {}

bool LogonThrottle::Locked(const Table& table, std::string_view key, Clock::time_point now) const {
  const auto found = table.find(key);
  return found != table.end() && found->second.locked_until > now;
}

bool LogonThrottle::Admits(std::string_view name, std::string_view address, Clock::time_point now) {
  std::lock_guard guard(lock_);
  return !Locked(names_, name, now) && !Locked(addresses_, address, now);
}

// Prunes only when a new key would pass max_tracked. It first drops keys that are neither locked
// nor failed within the window, and only then the key with the oldest last failure.
void LogonThrottle::MakeRoom(Table& table, Clock::time_point now) const {
  if (table.size() < settings_.max_tracked) return;
  std::erase_if(table, [&](const auto& entry) {
    return entry.second.locked_until <= now && now - entry.second.last >= settings_.window;
  });
  if (table.size() < settings_.max_tracked || table.empty()) return;
  // Still full of recent failures: the entry quiet the longest gives way.
  table.erase(std::ranges::min_element(table, {}, [](const auto& entry) { return entry.second.last; }));
}

LogonThrottle::Failures& LogonThrottle::Count(Table& table, std::string_view key, Clock::time_point now) {
  auto found = table.find(key);
  if (found == table.end()) {
    MakeRoom(table, now);
    found = table.emplace(std::string(key), Failures{}).first;
  }
  Failures& failures = found->second;
  // A key that stayed quiet for a whole window and is not locked starts over: with a 15-minute
  // window, a failure 20 minutes after the last counts as 1. A lock-out that ended within the
  // window keeps its count, so the next failure locks the key again.
  if (failures.count > 0 && now - failures.last >= settings_.window && failures.locked_until <= now)
    failures = Failures{};
  ++failures.count;
  failures.last = now;
  return failures;
}

bool LogonThrottle::StartLockout(Failures& failures, Clock::time_point now) const {
  if (failures.count < settings_.failures_before_lockout || failures.locked_until > now) return false;
  failures.locked_until = now + settings_.lockout;
  return true;
}

std::chrono::milliseconds LogonThrottle::Delay(int count) const {
  std::chrono::milliseconds delay = settings_.first_delay;
  // Doubles count - 1 times and stops once max_delay is reached: with the defaults, counts 1 to 5
  // give 500, 1000, 2000, 4000 and 8000 ms.
  for (int i = 1; i < count && delay < settings_.max_delay; ++i) delay *= 2;
  return std::min(delay, settings_.max_delay);
}

LogonVerdict LogonThrottle::OnFailure(std::string_view name, std::string_view address, Clock::time_point now) {
  std::lock_guard guard(lock_);
  Failures& by_name = Count(names_, name, now);
  Failures& by_address = Count(addresses_, address, now);
  LogonVerdict verdict;
  // The worse of the two counts sets the delay, so spreading guesses over several names or several
  // addresses does not shorten it.
  verdict.delay = Delay(std::max(by_name.count, by_address.count));
  const std::string who = "user '" + PrintableText(name) + "' from " + std::string(address);
  const bool name_locked = StartLockout(by_name, now);
  const bool address_locked = StartLockout(by_address, now);
  if (name_locked || address_locked) {
    // The reply to a failure that starts a lock-out is held back for the longest delay.
    verdict.delay = settings_.max_delay;
    verdict.log_line = "logon refused for " + who + "; " +
                       (name_locked && address_locked ? "the user and the address are"
                        : name_locked                 ? "the user is"
                                                      : "the address is") +
                       " locked out for " + Minutes(settings_.lockout) + " after " +
                       std::to_string(settings_.failures_before_lockout) + " failures";
  } else if (by_address.count == 1) {
    verdict.log_line = "logon refused for " + who + "; further failures from this address in the next " +
                       Minutes(settings_.window) + " are counted, not logged";
  }
  return verdict;
}

void LogonThrottle::OnSuccess(std::string_view name, std::string_view address, Clock::time_point now) {
  std::lock_guard guard(lock_);
  for (auto [table, key] : {std::pair{&names_, name}, std::pair{&addresses_, address}}) {
    const auto found = table->find(key);
    // A lock-out set by another worker since this logon was admitted still stands.
    if (found != table->end() && found->second.locked_until <= now) table->erase(found);
  }
}
