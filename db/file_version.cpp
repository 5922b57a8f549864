/*
 * Gives this build's file version from build macros, and the schema version from its first and
 * third numbers.
 */
#include "db/file_version.h"

FileVersion ProgramFileVersion() {
  return {TELVANE_FILE_VERSION_MAJOR, TELVANE_FILE_VERSION_MINOR, TELVANE_FILE_VERSION_BUILD,
          TELVANE_FILE_VERSION_REVISION};
}

std::string DatabaseVersionOf(const FileVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.build);
}
