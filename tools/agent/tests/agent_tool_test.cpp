/*
 * Runs the built TelvaneAgent as a child process and checks its exit codes and messages. Each test
 * gets a fresh temporary directory with a test registry rooted in it, and the unregistered-agent
 * test relies on that registry to find SMSAgent.GSMPhone missing. Usage errors must exit with 2
 * and print exactly one line that starts with the tool's name. A failed create exits with 1, and
 * help exits with 0 and names every command.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTool = TELVANE_AGENT_TOOL;

class AgentTool : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so the directory is built before the registry uses its path and is
  // destroyed after it.
  ScopedTestRegistry registry_{dir_.path().string()};
};

TEST_F(AgentTool, UsageErrorsGiveOneLineAndExitTwo) {
  // The cases are: no arguments, no configuration, no command, send without its text, a
  // non-numeric delete index, an unknown command, --config without a value, and an unreadable
  // configuration file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kTool}, {kTool, "info"}, {kTool, "--config", "<SMSAGENT/>"},
        {kTool, "--config", "<SMSAGENT/>", "send", "+7916"},
        {kTool, "--config", "<SMSAGENT/>", "delete", "five"},
        {kTool, "--config", "<SMSAGENT/>", "fly"}, {kTool, "--config"},
        {kTool, "--config-file", "/nonexistent/agent.xml", "info"}}) {
    ProcessResult result = RunProcess(args);
    EXPECT_EQ(result.exit_code, 2) << args.back();
    EXPECT_THAT(result.err, StartsWith("TelvaneAgent: "));
    // Exactly one newline proves the reason fits on a single line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST_F(AgentTool, UnregisteredAgentIsAClearFailure) {
  ProcessResult result = RunProcess({kTool, "--config", "<SMSAGENT port=\"COM1\"/>", "info"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("create failed"));
  EXPECT_THAT(result.err, HasSubstr("SMSAgent.GSMPhone is not registered"));

  // A malformed class identifier fails inside Create, after parsing, so it exits with 1 and not 2.
  result = RunProcess({kTool, "--clsid", "{nonsense}", "--config", "<SMSAGENT/>", "info"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("not a class identifier"));
}

TEST_F(AgentTool, HelpListsTheCommands) {
  ProcessResult result = RunProcess({kTool, "--help"});
  EXPECT_EQ(result.exit_code, 0);
  for (const char* command : {"info", "send PHONE TEXT", "receive", "delete INDEX", "exec COMMAND"})
    EXPECT_THAT(result.out, HasSubstr(command));
}

}  // namespace
