/*
 * Each death test makes a worker thread meet SIGSEGV, SIGILL, SIGBUS or SIGFPE. It then checks
 * that the fault report goes to standard error under the worker's name and that the process ends.
 * A plain test checks how the address and stack lines are formatted.
 */
#include "session/client/fault_signals.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <csignal>
#include <string>

#include "session/client/fault_report.h"
#include "session/client/work_thread.h"

namespace {

using FaultAction = void (*)();

void ReadUnmappedMemory() {
  // A page with no access rights, so reading it faults.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  [[maybe_unused]] const int value = *static_cast<volatile int*>(page);
}

void ExecuteIllegalInstruction() { __builtin_trap(); }

// raise delivers the signal directly, with no real bus error.
void RaiseBusError() { std::raise(SIGBUS); }

void RaiseArithmeticFault() { std::raise(SIGFPE); }

/// A worker whose Run meets a processor fault.
class FaultingThread : public CWorkThread {
 public:
  explicit FaultingThread(FaultAction fault) : CWorkThread(nullptr, 0, u"Faulty"), fault_(fault) {}
  ~FaultingThread() override { Stop(); }

 protected:
  void Run(bool) override { fault_(); }

 private:
  FaultAction fault_;
};

void FaultOnAWorker(FaultAction fault) {
  FaultingThread thread(fault);
  thread.Start();
  thread.SignalStart();
  thread.Join();
}

struct FaultCase {
  const char* name;
  FaultAction fault;
};

class FaultSignalsTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  // The threadsafe style runs the death test in a fresh run of the test binary, which suits code
  // that starts threads.
  FaultSignalsTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The process ends, after the two fault lines under the worker's name: the address and the
// stack, which starts with the address and goes on with at least one return address.
TEST_P(FaultSignalsTest, ReportsTheFaultOnStandardErrorAndEndsTheProcess) {
  EXPECT_DEATH(FaultOnAWorker(GetParam().fault),
               "L002 \\(Faulty\\)->ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x[0-9A-F]{16}\n"
               "L002 \\(Faulty\\)->СТЕК: 0x[0-9A-F]{8,} 0x[0-9A-F]{8,} ");
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultSignalsTest,
                         ::testing::Values(FaultCase{"Segv", ReadUnmappedMemory},
                                           FaultCase{"Ill", ExecuteIllegalInstruction},
                                           FaultCase{"Bus", RaiseBusError},
                                           FaultCase{"Fpe", RaiseArithmeticFault}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Addresses print as 16 hex digits and stack entries as at least 8. Of 17 return addresses only 16
// print, followed by "..."; exactly 16 print with no ellipsis.
TEST(FaultReport, LinesShowTheAddressAndAtMostSixteenReturnAddresses) {
  EXPECT_EQ(FaultAddressLine(0xABC), u"ПЕРЕХВАЧЕНА ОШИБКА ПО АДРЕСУ 0x0000000000000ABC");
  const std::uintptr_t two[] = {0x1234, 0x123456789};
  EXPECT_EQ(FaultStackLine(0xABC, two), u"СТЕК: 0x00000ABC 0x00001234 0x123456789 ");
  std::uintptr_t many[17];
  for (std::uintptr_t& frame : many) frame = 0x10;
  std::u16string expected = u"СТЕК: 0x00000ABC ";
  for (int i = 0; i < 16; ++i) expected += u"0x00000010 ";
  EXPECT_EQ(FaultStackLine(0xABC, many), expected + u"...");
  EXPECT_EQ(FaultStackLine(0xABC, std::span(many, 16)), expected);
}

}  // namespace
