/*
 * Polls a caller's condition against a steady-clock deadline, sleeping between asks with a pause
 * that doubles from 1 ms up to a 50 ms cap.
 */
#include "testsupport/wait_until.h"

#include <algorithm>
#include <thread>

namespace telvane::test {
namespace {

constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{50};

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause = kFirstPause;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  // This ask after the deadline means a zero limit still asks exactly once.
  return condition();
}

}  // namespace telvane::test
