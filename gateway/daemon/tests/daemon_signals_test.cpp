/*
 * Tests StopRequest: after Install, SIGTERM, SIGINT, SIGHUP or Raise makes Wait return true, and
 * Requested stays true afterwards. Only one StopRequest may be installed at a time. When it is
 * destroyed, the earlier SIGTERM handler is back.
 */
#include "gateway/daemon/daemon_signals.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(StopRequest, RealSigtermWakesTheWaitAndIsRemembered) {
  StopRequest stop;
  ASSERT_EQ(stop.Install(), S_OK);
  EXPECT_FALSE(stop.Requested());
  // Before any signal arrives, Wait times out and returns false.
  EXPECT_FALSE(stop.Wait(10ms));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_TRUE(stop.Wait(10s));
  EXPECT_EQ(stop.Signal(), SIGTERM);
  EXPECT_TRUE(stop.Requested()) << "a stop stays requested";
  // A zero timeout returns at once, because the stop is still requested.
  EXPECT_TRUE(stop.Wait(0ms));
}

TEST(StopRequest, InterruptAndHangUpStopToo) {
  for (const int signal_number : {SIGINT, SIGHUP}) {
    // A fresh StopRequest for each signal; the previous one's destructor frees the single slot.
    StopRequest stop;
    ASSERT_EQ(stop.Install(), S_OK);
    ASSERT_EQ(kill(getpid(), signal_number), 0);
    EXPECT_TRUE(stop.Wait(10s));
    EXPECT_EQ(stop.Signal(), signal_number);
  }
}

TEST(StopRequest, RaiseFromAnotherThreadWakesTheWait) {
  StopRequest stop;
  ASSERT_EQ(stop.Install(), S_OK);
  std::thread raiser([&] { stop.Raise(); });
  EXPECT_TRUE(stop.Wait(10s));
  raiser.join();
  // A stop raised with Raise records signal number 0.
  EXPECT_EQ(stop.Signal(), 0);
}

TEST(StopRequest, BrokenPipeIsAWriteErrorNotTheEnd) {
  StopRequest stop;
  ASSERT_EQ(stop.Install(), S_OK);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // With a StopRequest installed, writing to a pipe without a reader fails with EPIPE instead of
  // ending the process, and it requests no stop.
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  EXPECT_FALSE(stop.Requested());
}

TEST(StopRequest, OnlyOneAtATimeAndHandlersAreRestored) {
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  {
    StopRequest first;
    ASSERT_EQ(first.Install(), S_OK);
    StopRequest second;
    // While the first is installed, a second Install returns E_UNEXPECTED.
    EXPECT_EQ(second.Install(), E_UNEXPECTED);
    struct sigaction during {};
    sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  StopRequest again;
  EXPECT_EQ(again.Install(), S_OK) << "the first one's destructor made room";
}

}  // namespace
