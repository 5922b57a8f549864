// An auto-reset event over an eventfd, so that a thread can wait for its events and, later,
// for a socket in one poll().
#pragma once

#include <chrono>
#include <span>

#include "platform/unique_fd.h"

class CAutoResetEvent {
 public:
  CAutoResetEvent();

  /// Signals the event; it stays signalled until one waiter takes it.
  void Set();

  /// Takes the signal if the event is signalled; returns whether it was.
  bool TryTake();

  /// The descriptor that polls readable while the event is signalled.
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
};

/// Index returned by WaitForEvents when the time ran out.
inline constexpr int kWaitTimeout = -1;

/// Waits until one of `events` is signalled and takes that signal (the lowest index wins
/// when several are). Returns its index, or kWaitTimeout after `timeout`.
int WaitForEvents(std::span<CAutoResetEvent* const> events, std::chrono::milliseconds timeout);
