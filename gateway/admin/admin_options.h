// The options of an administration command: "--name value" pairs, each one the command takes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Option values by name, without the leading dashes.
using AdminOptions = std::map<std::string, std::string, std::less<>>;

/// The connection options every administration command takes.
inline constexpr std::string_view kDataSourceOption = "dsn";
inline constexpr std::string_view kUserOption = "user";

/// The options a command takes besides the connection options.
struct AdminOptionNames {
  std::vector<std::string_view> required;
  std::vector<std::string_view> optional;
};

/// Reads `args` (the words after `command`) into `options`. Returns an empty string, or the
/// one-line usage error: a word that is no option, an option `command` does not take, an
/// option without a value, or a required option missing.
std::string ParseAdminOptions(std::string_view command, const std::vector<std::string>& args,
                              const AdminOptionNames& names, AdminOptions* options);
