// TelvaneAgent: drives a registered device agent from the command line, through the same
// component layer the gateway uses, for people setting up a modem and for scripts.
#include <clocale>
#include <iostream>
#include <string_view>

#include "tools/agent/agent_session.h"
#include "platform/exit_codes.h"

namespace {

// Printed on standard output with exit code 0; the command forms listed here are what the help
// test looks for.
constexpr std::string_view kHelp =
    "Usage:\n"
    "  TelvaneAgent [--progid PROGID | --clsid CLSID] (--config XML | --config-file FILE)\n"
    "               [--module N] COMMAND...\n"
    "\n"
    "Creates the agent (default SMSAgent.GSMPhone, the AT phone agent), connects it with the\n"
    "SMSAGENT configuration, runs the commands in order on that one connection and\n"
    "disconnects. Commands:\n"
    "  info                 print the device information (GetAgentInfo)\n"
    "  send PHONE TEXT      send one message and print its state document\n"
    "  receive              print the messages the device holds (MsgReceive)\n"
    "  delete INDEX         delete the message at INDEX from the device\n"
    "  exec COMMAND         send device commands (split at ';' and spaces), print the answer\n"
    "\n"
    "Example:\n"
    "  TelvaneAgent --config '<SMSAGENT port=\"COM1\" port_speed=\"115200\"/>' info\n"
    "\n"
    "Exit codes: 0 every call succeeded, 1 a call failed (the reason on standard error),\n"
    "2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  // Adopts the environment's locale before any argument is converted or printed.
  std::setlocale(LC_ALL, "");
  std::string error;
  const std::optional<AgentCommandLine> line =
      ParseAgentCommandLine(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!line) {
    std::cerr << "TelvaneAgent: " << error << " (see TelvaneAgent --help)\n";
    // Any usage error gives this one line on standard error and the exit code the help text gives
    // for wrong usage.
    return kExitUsage;
  }
  // Checked before the session, so asking for help never creates or connects an agent.
  if (line->help) {
    std::cout << kHelp;
    return kExitOk;
  }
  return RunAgentSession(*line, std::cout, std::cerr);
}
