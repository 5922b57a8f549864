// A crowd of hostile connections to the client access service, all driven by one poll()
// loop on a thread of their own, so that the crowd costs the machine little beside the
// service it loads. A connection the service closes (a deadline, a lock-out, a cap) is opened
// again after a short pause, so that the crowd stays about its full size.
#pragma once

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/hostile_peer.h"

namespace gateway_bench {

class HostileCrowd {
 public:
  using Clock = HostilePeer::Clock;

  /// `connections` peers for the service at 127.0.0.1:`port`, the three kinds in turn, spread
  /// in turn over the loopback `sources`. Nothing connects before Start.
  HostileCrowd(std::uint16_t port, const HostileScript& script, int connections,
               const std::vector<std::string>& sources)
      : port_(port) {
    constexpr HostileKind kKinds[] = {HostileKind::kIdleBeforeLogon, HostileKind::kSlowPartialPacket,
                                      HostileKind::kWrongPassword};
    for (int i = 0; i < connections; ++i) {
      peers_.emplace_back(kKinds[i % 3], sources[static_cast<std::size_t>(i) % sources.size()], script, tally_);
    }
    reopen_at_.assign(peers_.size(), Clock::time_point::min());
  }
  HostileCrowd(const HostileCrowd&) = delete;
  HostileCrowd& operator=(const HostileCrowd&) = delete;
  ~HostileCrowd() { Stop(); }

  void Start() { loop_ = std::thread([this] { Run(); }); }

  /// Stops the loop and closes every connection.
  void Stop() {
    stopping_ = true;
    if (loop_.joinable()) loop_.join();
  }

  /// How many peers are through the connection procedure and misbehaving now.
  int Started() const { return started_; }
  const HostileTally& Tally() const { return tally_; }

 private:
  // Long enough that a refusing service is not hammered by reconnects, short against the
  // seconds a benchmark measures.
  static constexpr std::chrono::milliseconds kReopenPause{100};
  // How long the loop sleeps at most, so that a stop is seen.
  static constexpr std::chrono::milliseconds kLongestWait{50};

  void Run() {
    std::vector<pollfd> polled;
    std::vector<std::size_t> polled_peer;
    while (!stopping_) {
      Clock::time_point now = Clock::now();
      Clock::time_point wake = now + kLongestWait;
      polled.clear();
      polled_peer.clear();
      int started = 0;
      for (std::size_t i = 0; i < peers_.size(); ++i) {
        HostilePeer& peer = peers_[i];
        if (!peer.IsOpen() && now >= reopen_at_[i] && !peer.Open(port_)) reopen_at_[i] = now + kReopenPause;
        if (peer.IsOpen() && peer.NextDue() <= now && !peer.OnDue(now)) End(i, now);
        if (!peer.IsOpen()) {
          wake = std::min(wake, reopen_at_[i]);
          continue;
        }
        started += peer.Started() ? 1 : 0;
        wake = std::min(wake, peer.NextDue());
        polled.push_back({peer.Descriptor(), POLLIN, 0});
        polled_peer.push_back(i);
      }
      started_ = started;
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, Clock::duration::zero()));
      if (::poll(polled.data(), polled.size(), static_cast<int>(wait.count())) <= 0) continue;
      now = Clock::now();
      for (std::size_t k = 0; k < polled.size(); ++k) {
        if (polled[k].revents != 0 && !peers_[polled_peer[k]].OnReadable()) End(polled_peer[k], now);
      }
    }
    for (HostilePeer& peer : peers_) peer.Close();
  }

  void End(std::size_t i, Clock::time_point now) {
    peers_[i].Close();
    reopen_at_[i] = now + kReopenPause;
    ++tally_.ended;
  }

  std::uint16_t port_;
  HostileTally tally_;
  std::vector<HostilePeer> peers_;
  std::vector<Clock::time_point> reopen_at_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> started_{0};
  std::thread loop_;
};

}  // namespace gateway_bench
