// TelvaneDeviceSim: plays a GSM modem on a pseudo-terminal or a TCP port until SIGINT or
// SIGTERM.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "platform/exit_codes.h"
#include "sim/sim_options.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseSimOptions(args);
  if (parsed.action == ParsedOptions::Action::kHelp) {
    std::fputs(SimUsage().data(), stdout);
    return kExitOk;
  }
  if (parsed.action == ParsedOptions::Action::kError) {
    std::fprintf(stderr, "TelvaneDeviceSim: %s (see --help)\n", parsed.error.c_str());
    return kExitUsage;
  }
  // Blocked before the serving thread starts, so that only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  DeviceSim sim(parsed.options);
  std::string error;
  if (!sim.Start(&error)) {
    std::fprintf(stderr, "TelvaneDeviceSim: %s\n", error.c_str());
    return kExitFailure;
  }
  std::printf("TelvaneDeviceSim: GSM modem on %s\n", sim.Address().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  sim.Stop();
  return kExitOk;
}
