/*
 * Tests that ParseDaemonCommandLine accepts each daemon command with only its own options and
 * clears what an earlier parse left. It must also refuse unknown commands and options with a
 * message. RunArgumentsFor must turn a start's options into arguments for run.
 */
#include "gateway/daemon/daemon_command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Takes the vector by value so that tests can pass a braced list.
bool Parse(std::vector<std::string> args, DaemonCommandLine* parsed, std::string* error) {
  return ParseDaemonCommandLine(args, parsed, error);
}

TEST(DaemonCommandLine, CommandsAndTheirOptions) {
  DaemonCommandLine parsed;
  std::string error;
  ASSERT_TRUE(Parse({"run", "--dsn", "Telvane PG", "--config", "/etc/t.conf"}, &parsed, &error)) << error;
  EXPECT_EQ(parsed.command, DaemonCommand::Run);
  EXPECT_EQ(parsed.data_source, "Telvane PG");
  EXPECT_EQ(parsed.config_file, "/etc/t.conf");

  // The same DaemonCommandLine is reused to show that a parse resets the fields it does not set.
  ASSERT_TRUE(Parse({"status"}, &parsed, &error));
  EXPECT_EQ(parsed.command, DaemonCommand::Status);
  EXPECT_FALSE(parsed.data_source.has_value()) << "nothing left from the previous parse";
  EXPECT_TRUE(IsDaemonCommand("stop"));
  EXPECT_FALSE(IsDaemonCommand("init-db"));
}

TEST(DaemonCommandLine, RefusesWhatItDoesNotKnow) {
  // Each case must fail with a non-empty error. The cases are: no command, an unknown command, an
  // unknown option, --dsn on stop, an option missing its value, and an empty config path.
  const std::vector<std::string> kBad[] = {
      {},
      {"restart"},
      {"run", "--password", "x"},  // a password never comes from the command line
      {"stop", "--dsn", "Telvane3"},
      {"run", "--dsn"},
      {"start", "--config", ""},
  };
  for (const auto& args : kBad) {
    DaemonCommandLine parsed;
    std::string error;
    EXPECT_FALSE(Parse(args, &parsed, &error)) << (args.empty() ? "" : args.back());
    EXPECT_FALSE(error.empty());
  }
}

TEST(DaemonCommandLine, StartHandsItsOptionsOnWithAnAbsoluteConfigPath) {
  DaemonCommandLine parsed;
  parsed.command = DaemonCommand::Start;
  parsed.config_file = "conf/gateway.conf";
  parsed.data_source = "Telvane3";
  // The relative config path is resolved against the current directory, and --config comes before
  // --dsn.
  EXPECT_EQ(RunArgumentsFor(parsed),
            (std::vector<std::string>{"--config", (std::filesystem::current_path() / "conf/gateway.conf").string(),
                                      "--dsn", "Telvane3"}));
  // A default command line gives no arguments at all.
  EXPECT_TRUE(RunArgumentsFor(DaemonCommandLine{}).empty());
}

}  // namespace
