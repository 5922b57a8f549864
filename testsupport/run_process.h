// Runs a program of the build with an argument vector and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  int exit_code = -1;  // -1 when the program could not run or was killed by a signal
  std::string out;
  std::string err;
};

/// Runs `argv` (argv[0] is the program path) to completion with `input` on its standard
/// input, in the current environment.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {});
