// The programs' four-number file version and the database schema version derived from it.
#pragma once

#include <string>

struct FileVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  unsigned revision = 0;
};

/// The file version every program of this build carries.
FileVersion ProgramFileVersion();

/// The schema version a program of `version` works with: its first and third numbers joined
/// by a point ("3.10" for 3.12.10.6), so that minor releases share one database.
std::string DatabaseVersionOf(const FileVersion& version);
