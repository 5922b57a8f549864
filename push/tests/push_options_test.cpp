/*
 * Unit tests for the sender's option handling: how a command word becomes a mode, how defaults,
 * .ini text and command-line switches layer onto one PushOptions, which argument lists are usage
 * errors, and how the .ini path follows from the program path. Parse runs an argument list through
 * ApplyCommandLine and returns the options, with whether the list was accepted. Where layering is
 * checked, ApplyIniText runs before ApplyCommandLine, so later values overwrite earlier ones.
 */
#include "push/push_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each call starts from a default-built PushOptions, so defaults stand unless a switch changes
// them; `valid` is optional because some tests only look at the values.
PushOptions Parse(const std::vector<std::string>& args, bool* valid = nullptr) {
  PushOptions options;
  const bool ok = ApplyCommandLine(args, options);
  if (valid != nullptr) *valid = ok;
  return options;
}

TEST(PushMode, CommandsAndAliasesIgnoreCase) {
  // Matching ignores case and accepts short aliases; "send", an empty word and near misses such as
  // "messages" give kHelp rather than a separate failure value.
  const std::vector<std::pair<std::string, PushMode>> cases{
      {"help", PushMode::kHelp},    {"?", PushMode::kHelp},       {"H", PushMode::kHelp},
      {"send", PushMode::kHelp},    {"STAT", PushMode::kStat},    {"s", PushMode::kStat},
      {"Message", PushMode::kMessage}, {"MSG", PushMode::kMessage}, {"m", PushMode::kMessage},
      {"file", PushMode::kFile},    {"F", PushMode::kFile},       {"batch", PushMode::kBatch},
      {"b", PushMode::kBatch},      {"Clear", PushMode::kClear},  {"c", PushMode::kClear},
      {"", PushMode::kHelp},        {"messages", PushMode::kHelp}};
  for (const auto& [command, mode] : cases) EXPECT_EQ(ModeFromCommand(command), mode) << command;
  EXPECT_EQ(ModeName(PushMode::kMessage), "MESSAGE");
  EXPECT_EQ(ModeName(PushMode::kClear), "CLEAR");
}

TEST(PushOptions, DefaultsStandWithoutOverrides) {
  bool valid = false;
  const PushOptions options = Parse({"stat"}, &valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(options.server, "localhost:20002");
  EXPECT_EQ(options.user, "SMS");
  EXPECT_EQ(options.password, "");
  EXPECT_EQ(options.timeout_seconds, 10u);
}

TEST(PushOptions, IniOverridesDefaultsAndCommandLineOverridesIni) {
  PushOptions options;
  // Only keys under the [options] section count, with the section name matched regardless of case
  // and spaces around key and value trimmed, so Server under [Other] is ignored; Password=? is
  // kept literally and is what asks for a prompt.
  ApplyIniText("[Other]\nServer=wrong\n[options]\n Server = gate:20005 \nUser=ini\nPassword=?\nTimeout=30\n",
               options);
  EXPECT_EQ(options.server, "gate:20005");
  EXPECT_EQ(options.user, "ini");
  EXPECT_EQ(options.password, "?");
  EXPECT_TRUE(NeedsPasswordPrompt(options));
  EXPECT_EQ(options.timeout_seconds, 30u);

  // No /S switch is given, so the server keeps the .ini value.
  ASSERT_TRUE(ApplyCommandLine({"stat", "/U=cli", "/t=0", "/P=secret"}, options));
  EXPECT_EQ(options.server, "gate:20005");
  EXPECT_EQ(options.user, "cli");
  EXPECT_EQ(options.timeout_seconds, 30u);  // 0 keeps the .ini value
  EXPECT_EQ(options.password, "secret");
  EXPECT_FALSE(NeedsPasswordPrompt(options));
}

TEST(PushOptions, IniValuesAreCutTo258Characters) {
  PushOptions options;
  // A 300-character value is cut to 258; a Timeout that is not a number is ignored, so the default
  // of 10 remains.
  ApplyIniText("[Options]\nUser=" + std::string(300, 'u') + "\nTimeout=abc\n", options);
  EXPECT_EQ(options.user, std::string(258, 'u'));
  EXPECT_EQ(options.timeout_seconds, 10u);
}

TEST(PushOptions, SwitchesInEverySpellingAnywhereAfterTheCommand) {
  bool valid = false;
  // Switches may sit before, between or after positional arguments; only the switch name ignores
  // case, values are kept as typed, and positional arguments keep their order.
  PushOptions options = Parse({"msg", "+7916", "/SERVER=Host:1", "/user=Ann", "hello", "/Timeout=5"}, &valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(options.server, "Host:1");  // value kept as typed
  EXPECT_EQ(options.user, "Ann");
  EXPECT_EQ(options.timeout_seconds, 5u);
  EXPECT_EQ(options.positional, (std::vector<std::string>{"+7916", "hello"}));

  // A password switch without '=' (/password, /p) stores "?", which asks for a prompt, while /P=
  // stores an empty password and asks nothing; only the first '=' splits name from value, so
  // /Password=Pa=ss gives "Pa=ss".
  options = Parse({"stat", "/s=h2", "/u=u2", "/password"}, &valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(options.server, "h2");
  EXPECT_EQ(options.user, "u2");
  EXPECT_EQ(options.password, "?");

  options = Parse({"stat", "/p"}, &valid);
  EXPECT_TRUE(valid && NeedsPasswordPrompt(options));
  options = Parse({"stat", "/P="}, &valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(options.password, "");
  EXPECT_FALSE(NeedsPasswordPrompt(options));
  options = Parse({"stat", "/Password=Pa=ss"}, &valid);
  EXPECT_EQ(options.password, "Pa=ss");
}

TEST(PushOptions, UsageErrors) {
  const std::string long_phone(260, '1');
  // Each list must be rejected: no command, help itself, unknown or shortened switches, a switch
  // that needs a value without one, the wrong number of positional arguments for the mode, and
  // over-long phone, text, user or command.
  const std::vector<std::vector<std::string>> cases{
      {},
      {"help"},
      {"nonsense"},
      {"stat", "/x=1"},
      {"stat", "/pass"},
      {"stat", "/server"},
      {"stat", "extra"},
      {"clear", "extra"},
      {"message", "+7916"},
      {"message", "+7916", "text", "more"},
      {"file", "+7916"},
      {"batch"},
      {"batch", "a.csv", "b.csv"},
      {"message", long_phone, "text"},
      {"message", "+7916", std::string(1284, 't')},
      {"stat", "/u=" + std::string(257, 'u')},
      {std::string(260, 's')},
  };
  for (const auto& args : cases) {
    bool valid = true;
    Parse(args, &valid);
    EXPECT_FALSE(valid) << (args.empty() ? "(none)" : args.front() + " ... " + args.back().substr(0, 20));
  }
  bool valid = false;
  // The limits traced: a 259-character phone and a 1283-character text pass, while 260 and 1284
  // above fail.
  Parse({"message", std::string(259, '1'), std::string(1283, 't')}, &valid);
  EXPECT_TRUE(valid);
}

TEST(PushOptions, AbsolutePathsArePositionalUnlessTheyAreSwitches) {
  bool valid = false;
  // /p=a/b is still the password switch with value "a/b"; /tmp/message.txt and /pub/list.csv are
  // taken as positional names, but /list.csv, with no further '/', is rejected.
  PushOptions options = Parse({"file", "/p=a/b", "+7916", "/tmp/message.txt"}, &valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(options.password, "a/b");
  EXPECT_EQ(options.positional, (std::vector<std::string>{"+7916", "/tmp/message.txt"}));
  options = Parse({"batch", "/pub/list.csv"}, &valid);
  ASSERT_TRUE(valid);
  EXPECT_EQ(options.positional, (std::vector<std::string>{"/pub/list.csv"}));
  Parse({"batch", "/list.csv"}, &valid);
  EXPECT_FALSE(valid);
}

TEST(PushOptions, IniPathReplacesTheExtensionOfTheProgramName) {
  // The last extension of the file name is replaced by .ini, or .ini is added when there is none;
  // dots in folder names are left alone.
  EXPECT_EQ(IniPathFor("/opt/telvane/TelvanePush"), "/opt/telvane/TelvanePush.ini");
  EXPECT_EQ(IniPathFor("C:/x/TelvanePush.exe"), "C:/x/TelvanePush.ini");
  EXPECT_EQ(IniPathFor("./TelvanePush"), "./TelvanePush.ini");
  EXPECT_EQ(IniPathFor("../bin.d/push.v2.run"), "../bin.d/push.v2.ini");
  EXPECT_EQ(IniPathFor("push"), "push.ini");
}

}  // namespace
