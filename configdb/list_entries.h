// The entries that the record lists show, on their pages and embedded in other records'
// dialogs, and the readers that fill them from a statement's current row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configdb/config_records.h"
#include "db/sql_query.h"

/// Which rule table a link row points into (the DIRECTION column).
enum class RuleDirection : int32_t { kSend = 0, kReceive = 1 };


struct UserEntry {
  int id = 0;
  std::string name;
  std::string note;
  bool enabled = false;
};

struct SendRuleEntry {
  int id = 0;
  std::string name;
  std::string prefix;
  bool enabled = false;
};

struct RecvRuleEntry {
  int id = 0;
  std::string name;
  std::string prefix;
  std::string body;
  bool enabled = false;
};

/// An action or a task as its lists show it.
struct NamedEntry {
  int id = 0;
  std::string name;
  bool enabled = false;
};
using ActionEntry = NamedEntry;
using TaskEntry = NamedEntry;

/// A usable module as a rule lists it, with the device it belongs to.
struct RuleModule {
  int id = 0;
  std::string name;
  int num = 0;
  bool enabled = false;
  std::string device_name;
  bool device_enabled = false;
};

/// Readers of the current row of `query`; texts come back trimmed.
UserEntry ReadUserEntry(const SqlQuery& query);
/// Rule 1 reads as "По умолчанию" with the prefix "*".
SendRuleEntry ReadSendRuleEntry(const SqlQuery& query);
/// Rule 1 reads as "По умолчанию".
RecvRuleEntry ReadRecvRuleEntry(const SqlQuery& query);
NamedEntry ReadNamedEntry(const SqlQuery& query);
RuleModule ReadRuleModule(const SqlQuery& query);

/// Runs `query` and collects one entry per row with `read`. Returns false with the reason in
/// `*error`; `*entries` is then empty.
template <typename Entry>
bool ReadEntries(SqlQuery& query, Entry (*read)(const SqlQuery&), std::vector<Entry>* entries,
                 DbError* error) {
  entries->clear();
  if (!query.Exec(error)) return false;
  while (query.Next()) entries->push_back(read(query));
  return true;
}

/// As ReadEntries, for statements that also give ORDER_NUM: the entries come back in the
/// order of that column (the list position they were last saved at), ties in row order.
template <typename Entry>
bool ReadOrderedEntries(SqlQuery& query, Entry (*read)(const SqlQuery&),
                        std::vector<Entry>* entries, DbError* error) {
  entries->clear();
  if (!query.Exec(error)) return false;
  std::vector<std::pair<int, Entry>> rows;
  while (query.Next()) rows.emplace_back(query.Int("ORDER_NUM"), read(query));
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& row : rows) entries->push_back(std::move(row.second));
  return true;
}

/// The IDs of `entries`, in list order.
template <typename Entry>
std::vector<int> IdsOf(const std::vector<Entry>& entries) {
  std::vector<int> ids;
  ids.reserve(entries.size());
  for (const Entry& entry : entries) ids.push_back(entry.id);
  return ids;
}
