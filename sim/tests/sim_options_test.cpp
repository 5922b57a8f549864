// The command line of TelvaneDeviceSim: the parser, and the program's --help and usage
// errors.
#include <gtest/gtest.h>

#include <vector>

#include "sim/sim_options.h"
#include "testsupport/run_process.h"

namespace {

ParsedOptions Parse(std::vector<std::string_view> args) { return ParseSimOptions(args); }

// The one call mixes the joined form "--memory=5" with the spaced "NAME VALUE" form, so the parser
// must take both spellings of a valued option.
TEST(SimOptions, ReadsEveryOption) {
  const ParsedOptions parsed =
      Parse({"--device", "gsm", "--pty", "/tmp/x", "--echo-off", "--memory=5", "--report-delay", "20",
             "--latency", "7", "--spool", "/tmp/s", "--log", "/tmp/l", "--fail-submits", "3",
             "--error-after-pdu", "--no-prompt", "--silent-after-pdu", "--cmgl-error-when-empty",
             "--drop-after", "4"});
  // ASSERT rather than EXPECT because the options below only mean something when the action is
  // kRun; streaming parsed.error shows the parser's reason when it is not.
  ASSERT_EQ(parsed.action, ParsedOptions::Action::kRun) << parsed.error;
  const SimOptions& o = parsed.options;
  EXPECT_EQ(o.pty_link, "/tmp/x");
  EXPECT_FALSE(o.echo);
  EXPECT_EQ(o.memory_size, 5);
  EXPECT_EQ(o.report_delay.count(), 20);
  EXPECT_EQ(o.latency.count(), 7);
  EXPECT_EQ(o.spool_dir, "/tmp/s");
  EXPECT_EQ(o.log_path, "/tmp/l");
  EXPECT_EQ(o.faults.fail_submits, 3);
  EXPECT_TRUE(o.faults.error_after_pdu && o.faults.no_prompt && o.faults.silent_after_pdu &&
              o.faults.cmgl_error_when_empty);
  EXPECT_EQ(o.faults.drop_after, 4);
}

// Each refusal must come back as kError with exactly the one message shown: an unknown option is
// caught even after a valid --tcp, 70000 is refused where 1 is taken, and giving neither or both
// of --pty and --tcp yields the same message.
TEST(SimOptions, RefusesWithOneLine) {
  const struct {
    std::vector<std::string_view> args;
    std::string_view error;
  } cases[] = {
      {{"--tcp", "1", "--bogus"}, "unknown option: --bogus"},
      {{"--tcp", "x"}, "bad value for --tcp: x"},
      {{"--tcp", "70000"}, "bad value for --tcp: 70000"},
      {{"--tcp"}, "--tcp needs a value"},
      {{"--tcp", "1", "--memory", "0"}, "bad value for --memory: 0"},
      {{"--tcp", "1", "--device", "ateus"}, "bad value for --device: ateus"},
      {{}, "give exactly one of --pty LINK and --tcp PORT"},
      {{"--tcp", "1", "--pty", "/tmp/x"}, "give exactly one of --pty LINK and --tcp PORT"},
  };
  for (const auto& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.action, ParsedOptions::Action::kError);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// Runs the built program as a separate process, so the checks cover how it reports rather than the
// parser alone: --help exits 0 and must name every option on standard output.
TEST(SimProgram, HelpAndUsageErrors) {
  const ProcessResult help = RunProcess({TELVANE_DEVICE_SIM, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (std::string_view option : {"--pty", "--tcp", "--echo-off", "--memory", "--report-delay", "--latency",
                                  "--spool", "--log", "--fail-submits", "--error-after-pdu", "--no-prompt",
                                  "--silent-after-pdu", "--cmgl-error-when-empty", "--drop-after"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  // A usage error exits with 2 and writes one standard-error line: the program name, the parser's
  // message, then a pointer to --help.
  const ProcessResult bad = RunProcess({TELVANE_DEVICE_SIM, "--tcp", "0", "--bogus"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "TelvaneDeviceSim: unknown option: --bogus (see --help)\n");
}

}  // namespace
