/*
 * Parses "--name value" word pairs into a map. Only the options the command declares and the two
 * connection options are accepted. After all words are read, it checks that every required option
 * is present.
 */
#include "gateway/admin/admin_options.h"

#include <algorithm>

namespace {

bool Takes(const AdminOptionNames& names, std::string_view name) {
  const auto listed = [&](const std::vector<std::string_view>& list) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // --dsn and --user are accepted for every command, whatever its own lists say.
  return name == kDataSourceOption || name == kUserOption || listed(names.required) ||
         listed(names.optional);
}

}  // namespace

std::string ParseAdminOptions(std::string_view command, const std::vector<std::string>& args,
                              const AdminOptionNames& names, AdminOptions* options) {
  // Words are taken in pairs, so a value that starts with "--" is still a value: "--name --x" sets
  // name to "--x".
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (args[i].rfind("--", 0) != 0) return "Unexpected argument " + args[i] + ".";
    const std::string name = args[i].substr(2);
    // A mistyped option must not fall back to its default silently: "--dns" would otherwise
    // run the command on the default data source.
    if (!Takes(names, name)) {
      return "\"" + args[i] + "\" is not an option of " + std::string(command);
    }
    // A repeated option keeps its last value.
    if (i + 1 >= args.size()) return "The option " + args[i] + " needs a value.";
    (*options)[name] = args[i + 1];
  }
  // Checked only after every word is read, so options may come in any order.
  for (std::string_view name : names.required) {
    if (!options->contains(name)) return "The option --" + std::string(name) + " is missing.";
  }
  return {};
}
