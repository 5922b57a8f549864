// The user's ODBC data sources (odbc.ini): adding or replacing one section while keeping
// every other entry of the file as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

using OdbcIniEntries = std::vector<std::pair<std::string, std::string>>;

/// The user's odbc.ini: $ODBCINI when set (the driver manager reads the same), otherwise
/// $HOME/.odbc.ini.
std::string UserOdbcIniPath();

/// Writes the section [`name`] with `entries` into the file at `path`, replacing a section
/// of that name and keeping all other lines. The file is replaced atomically; a new file is
/// readable by its owner only. Returns an empty string, or the error text.
std::string WriteDataSource(const std::string& path, const std::string& name,
                            const OdbcIniEntries& entries);

/// The entries of a data source for the SQLite file `database_file`: the SQLite3 driver, a
/// 5-second busy timeout and write-ahead logging, so that the gateway and the configuration
/// utility can use the file at the same time.
OdbcIniEntries SqliteDataSourceEntries(const std::string& database_file);
