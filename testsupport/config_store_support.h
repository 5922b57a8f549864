// Small helpers of the record store tests: raw rows read past the stores, and devices with
// modules made the way the device dialog makes them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sql_query.h"
#include "configdb/setup_statements.h"

/// List entries that carry only their IDs, all a save uses of them.
template <typename Entry>
std::vector<Entry> Linked(std::initializer_list<int> ids) {
  std::vector<Entry> entries;
  for (int id : ids) {
    Entry entry;
    entry.id = id;
    entries.push_back(std::move(entry));
  }
  return entries;
}

/// Integer parameters bound by name to a test's own query.
using IntBindings = std::vector<std::pair<std::string_view, int>>;

/// The integer `columns` of every row `sql` yields, each row in column order.
inline std::vector<std::vector<int>> IntRows(DbConnection& db, std::string_view sql,
                                             const IntBindings& bindings,
                                             const std::vector<std::string_view>& columns) {
  SqlQuery query(db, sql);
  for (const auto& [name, value] : bindings) query.BindInt(name, value);
  DbError error;
  std::vector<std::vector<int>> rows;
  if (!query.Exec(&error)) {
    ADD_FAILURE() << sql << "\n" << DatabaseErrorText(error);
    return rows;
  }
  while (query.Next()) {
    std::vector<int> row;
    for (std::string_view column : columns) row.push_back(query.Int(column));
    rows.push_back(std::move(row));
  }
  return rows;
}

/// Text column `column` of the row with ID `id` of `table`, untrimmed; "<none>" without it.
inline std::string StoredText(DbConnection& db, std::string_view table, std::string_view column,
                              int id) {
  SqlQuery query(db, "SELECT " + std::string(column) + " AS V FROM " + std::string(table) +
                         " WHERE ID=:pID");
  query.BindInt(":pID", id);
  DbError error;
  if (!query.Exec(&error) || !query.Next()) return "<none>";
  return query.IsNull("V") ? "<null>" : query.Text("V");
}

/// Runs a test's own statement that yields no rows.
inline void ExecOrFail(DbConnection& db, std::string_view sql, const IntBindings& bindings = {}) {
  SqlQuery query(db, sql);
  for (const auto& [name, value] : bindings) query.BindInt(name, value);
  DbError error;
  ASSERT_TRUE(query.Exec(&error)) << sql << "\n" << DatabaseErrorText(error);
}

/// Adds device thread `thread_id` with `positions` usable modules (M5) and returns the
/// modules' IDs in position order.
inline std::vector<int> AddDeviceWithModules(DbConnection& db, int thread_id, int positions) {
  SqlQuery thread(db,
                  "INSERT INTO THREADS (SETUP_ID,ID,TYPE_ID,NAME,PARENT_ID,THREAD_NO,TH_ENABLED)"
                  " VALUES (1,:pID,5,:pName,3,:pID,1)");
  thread.BindInt(":pID", thread_id).BindText(":pName", "Device " + std::to_string(thread_id));
  DbError error;
  EXPECT_TRUE(thread.Exec(&error)) << DatabaseErrorText(error);
  SqlQuery module(db, setup_sql::M5);
  for (int num = 1; num <= positions; ++num) {
    module.BindInt(":pThreadID", thread_id)
        .BindInt(":pNum", num)
        .BindText(":pName", "Модуль " + std::to_string(num))
        .BindBool(":pEnabled", true)
        .BindBool(":pBlank", false);
    EXPECT_TRUE(module.Exec(&error)) << DatabaseErrorText(error);
  }
  std::vector<int> ids;
  for (const auto& row : IntRows(db, setup_sql::M2, {{":pThreadID", thread_id}}, {"ID"})) {
    ids.push_back(row[0]);
  }
  return ids;
}

/// Puts the usable modules of device `thread_id` into default rule 1 of `direction` (M6).
inline void AddModulesToDefaultRule(DbConnection& db, int thread_id, int direction) {
  ExecOrFail(db, setup_sql::M6,
             {{":pDirection1", direction}, {":pDirection2", direction}, {":pThreadID", thread_id}});
}

/// Makes every later insert into SMS_ACTIONS_RULES or SMS_ACTIONS_TASKS fail on a check, so
/// that a save fails after it has written its own row and its other lists.
inline void RefuseActionLinks(DbConnection& db) {
  ExecOrFail(db, "DROP TABLE SMS_ACTIONS_RULES");
  ExecOrFail(db, "CREATE TABLE SMS_ACTIONS_RULES (RULE_ID INTEGER NOT NULL,"
                 " ACTION_ID INTEGER NOT NULL CHECK (ACTION_ID < 0), DIRECTION INTEGER NOT NULL)");
  ExecOrFail(db, "DROP TABLE SMS_ACTIONS_TASKS");
  ExecOrFail(db, "CREATE TABLE SMS_ACTIONS_TASKS (TASK_ID INTEGER NOT NULL,"
                 " ACTION_ID INTEGER NOT NULL CHECK (ACTION_ID < 0))");
}
