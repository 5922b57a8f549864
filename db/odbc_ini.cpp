/*
 * Finds the user's odbc.ini and rewrites one data-source section in it. WriteDataSource copies
 * every line of the existing file except those in the section whose name matches without regard to
 * case. It then appends the new section at the end. The whole text goes to ReplaceFileAtomically
 * with the old file's mode bits, or owner-only bits for a new file.
 */
#include "db/odbc_ini.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/atomic_file.h"

namespace {

// The file may hold database passwords.
constexpr mode_t kNewFileMode = 0600;

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// The section a line opens ("[Name]" gives "name"), or nothing for another line.
bool SectionHeader(std::string_view line, std::string* name) {
  // Spaces and tabs may come before '['. The name is lowered so that [Telvane3] and [telvane3]
  // match.
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos || line[first] != '[') return false;
  const auto close = line.find(']', first);
  if (close == std::string_view::npos) return false;
  *name = Lowered(line.substr(first + 1, close - first - 1));
  return true;
}

}  // namespace

std::string UserOdbcIniPath() {
  // An empty ODBCINI counts as unset. Without HOME the result is "/.odbc.ini".
  if (const char* path = std::getenv("ODBCINI"); path != nullptr && *path != '\0') return path;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.odbc.ini";
}

std::string WriteDataSource(const std::string& path, const std::string& name,
                            const OdbcIniEntries& entries) {
  std::string kept;
  struct stat old_status {};
  // When stat fails the file is treated as missing, and the text starts empty.
  const bool existed = ::stat(path.c_str(), &old_status) == 0;
  if (existed) {
    std::ifstream in(path);
    if (!in) return "Cannot read " + path + ": " + std::strerror(errno);
    const std::string wanted = Lowered(name);
    bool skipping = false;
    for (std::string line; std::getline(in, line);) {
      std::string section;
      // Every header turns skipping on or off. A matching section is dropped up to the next
      // header, together with its trailing blank lines, and each repeat of the name is dropped
      // too.
      if (SectionHeader(line, &section)) skipping = section == wanted;
      if (!skipping) kept += line + "\n";
    }
  }
  // Kept text always ends in a line end here, so one more line end puts a blank line before the
  // new section.
  if (!kept.empty() && kept.size() >= 2 && kept.substr(kept.size() - 2) != "\n\n") kept += "\n";
  std::ostringstream section;
  section << '[' << name << "]\n";
  for (const auto& [key, value] : entries) section << key << '=' << value << '\n';
  const std::string text = kept + section.str();

  // Masking with 07777 keeps the old permission, setuid, setgid and sticky bits, so a file shared
  // with a group stays shared.
  const mode_t mode = existed ? (old_status.st_mode & 07777) : kNewFileMode;
  if (const std::error_code error = ReplaceFileAtomically(path, text, mode)) {
    return "Cannot write " + path + ": " + error.message();
  }
  return {};
}

OdbcIniEntries SqliteDataSourceEntries(const std::string& database_file) {
  return {{"Description", "TELVANE configuration (SQLite)"},
          {"Driver", "SQLite3"},
          {"Database", database_file},
          {"Timeout", "5000"},
          {"JournalMode", "WAL"}};
}
