// Waiting in a test for what another thread or process does: the condition is asked again
// and again until it holds or the time allowed has passed.
#pragma once

#include <chrono>
#include <functional>

namespace telvane::test {

/// Asks `condition` until it holds or `limit` has passed, and returns its last answer. The
/// first questions come a millisecond apart and the pauses double up to 50 ms, so that a
/// quick event is seen at once and a slow one (a database row, a program starting) is not
/// asked for hundreds of times a second.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace telvane::test
