// The growing pause between attempts to reach a device: the first pause, doubled after
// every failure up to a ceiling, back to the first once the device answered.
#pragma once

#include <algorithm>
#include <chrono>

class DeviceBackoff {
 public:
  DeviceBackoff(std::chrono::milliseconds first, std::chrono::milliseconds ceiling)
      : first_(first), ceiling_(std::max(first, ceiling)), next_(first) {}

  /// The pause to wait now; the one after it is twice as long, up to the ceiling.
  std::chrono::milliseconds Next() {
    const std::chrono::milliseconds pause = next_;
    next_ = std::min(next_ * 2, ceiling_);
    return pause;
  }

  /// The device answered: the next failure waits the first pause again.
  void Reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds ceiling_;
  std::chrono::milliseconds next_;
};
