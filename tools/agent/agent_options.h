// The command line of TelvaneAgent.
#pragma once

#include <optional>
#include <string>
#include <vector>

/// One call on the connected agent.
struct AgentStep {
  enum class Kind { Info, Send, Receive, Delete, Exec } kind;
  std::vector<std::string> args;  // phone and text; index; command
};

struct AgentCommandLine {
  bool help = false;
  std::string prog_id = "SMSAgent.GSMPhone";  // used unless a class identifier is given
  std::string clsid;
  std::string config;  // the SMSAGENT document, UTF-8
  int module = 0;
  std::vector<AgentStep> steps;
};

/// Reads the arguments after the program name. On a usage error returns nothing and puts a
/// one-line reason into `error`.
std::optional<AgentCommandLine> ParseAgentCommandLine(const std::vector<std::string>& args,
                                                      std::string* error);
