// The one clock of the system. Everything that asks for the current time goes through here,
// so that tests can pin the wall clock and jump past deadlines without waiting.
#pragma once

#include <chrono>

/// The current wall-clock time, or the time a ScopedClockOverride has set.
std::chrono::system_clock::time_point SystemNow();

/// The current monotonic time, moved forward by whatever a ScopedClockOverride has advanced.
std::chrono::steady_clock::time_point SteadyNow();

/// For tests: while alive, SystemNow returns a fixed time that only Set and Advance change,
/// and SteadyNow runs on but jumps by every Advance. Overrides nest; the destructor restores
/// the previous wall clock (monotonic jumps are kept, so SteadyNow never goes back). Reading the clock from other threads is safe at any time.
class ScopedClockOverride {
 public:
  /// Pins the wall clock at `now`.
  explicit ScopedClockOverride(std::chrono::system_clock::time_point now);
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;
  ~ScopedClockOverride();

  /// Moves the pinned wall clock to `now` (the monotonic clock is not touched).
  void Set(std::chrono::system_clock::time_point now);

  /// Moves both clocks forward by `step`.
  void Advance(std::chrono::nanoseconds step);

 private:
  bool previous_active_;
  std::chrono::system_clock::rep previous_system_;
};
