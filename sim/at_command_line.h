// Splits an AT command line into its commands: basic ones ("E0", "&F", "S0=0") and
// extended ones ("+CMGS=16", "+CPMS?", "+CMGL=?") separated by ';'.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The form of one command.
enum class AtForm {
  kExec,  // "+CSQ", "I", "E1" (a basic command's digits are its arguments)
  kSet,   // "+CMGF=0"
  kRead,  // "+CMGF?"
  kTest,  // "+CMGF=?"
};

/// One command of a line; the name is upper case ("+CMGS", "E", "&F", "S").
struct AtCall {
  std::string name;
  AtForm form = AtForm::kExec;
  std::string args;
};

/// Whether `line` starts with "AT" (either case): everything else is no command.
bool IsCommandLine(std::string_view line);

/// The commands of `line` (which starts with "AT"); nothing when the text after "AT" is not
/// a sequence of commands. "AT" alone gives an empty list.
std::optional<std::vector<AtCall>> ParseCommandLine(std::string_view line);
