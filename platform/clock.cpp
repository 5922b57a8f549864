/*
 * Keeps the clock override in process-wide atomics: while g_active is set, SystemNow returns the
 * stored g_system ticks instead of the real clock, and SteadyNow always adds the accumulated
 * g_steady_offset to the real steady clock. Each ScopedClockOverride saves the flag and ticks it
 * found and puts them back when destroyed.
 */
#include "platform/clock.h"

#include <atomic>

namespace {

using SystemDuration = std::chrono::system_clock::duration;
using SteadyDuration = std::chrono::steady_clock::duration;

// Plain atomics rather than a lock: the clock is read on hot paths from many threads.
std::atomic<bool> g_active{false};
std::atomic<SystemDuration::rep> g_system{0};
std::atomic<SteadyDuration::rep> g_steady_offset{0};

}  // namespace

std::chrono::system_clock::time_point SystemNow() {
  if (!g_active.load(std::memory_order_acquire)) return std::chrono::system_clock::now();
  return std::chrono::system_clock::time_point(SystemDuration(g_system.load()));
}

std::chrono::steady_clock::time_point SteadyNow() {
  return std::chrono::steady_clock::now() + SteadyDuration(g_steady_offset.load());
}

ScopedClockOverride::ScopedClockOverride(std::chrono::system_clock::time_point now)
    : previous_active_(g_active.load()), previous_system_(g_system.load()) {
  // Set stores the time before the release store of g_active, so a reader whose acquire load sees
  // true also sees the pinned time.
  Set(now);
  g_active.store(true, std::memory_order_release);
}

ScopedClockOverride::~ScopedClockOverride() {
  // The monotonic offset stays: a steady clock never runs backwards.
  g_system.store(previous_system_);
  g_active.store(previous_active_, std::memory_order_release);
}

void ScopedClockOverride::Set(std::chrono::system_clock::time_point now) {
  g_system.store(now.time_since_epoch().count());
}

void ScopedClockOverride::Advance(std::chrono::nanoseconds step) {
  // duration_cast truncates, so a step finer than a clock's tick loses that remainder on that
  // clock.
  g_system.fetch_add(std::chrono::duration_cast<SystemDuration>(step).count());
  g_steady_offset.fetch_add(std::chrono::duration_cast<SteadyDuration>(step).count());
}
