// What every save and every deletion of a named record shares: one transaction, the clash
// test that refuses a second record with the same name (or conditions), reading back the
// key the database gave a new record, and deleting child rows before the record itself.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "configdb/config_records.h"
#include "db/db_connection.h"
#include "db/sql_query.h"

/// How a save ended. A clash and a failure both leave the database as it was.
enum class SaveResult { kSaved, kClash, kFailed };

/// The body of a save: writes everything and returns true, or returns false with the reason
/// in `*error`, setting `*clashed` when the clash test refused the record.
using SaveWork = std::function<bool(bool* clashed, DbError* error)>;

/// Runs `work` in one transaction, committed only when it succeeds. On a clash `*error`
/// holds the clash message; on a failure the database's report.
SaveResult RunSave(DbConnection& connection, const SaveWork& work, DbError* error);

/// Runs the bound clash test `test`. Returns true when no row it yields belongs to another
/// record than `id` (0 for a new record). Returns false with `clash_message` in `*error`
/// and `*clashed` set on a clash, or with the database's report when the test fails.
bool PassesClashTest(SqlQuery& test, int id, std::string_view clash_message, bool* clashed,
                     DbError* error);

/// Reads the ID of the record just inserted under `name` with `statement` (bound as
/// ":pName"; the clash test has made the name unique). Returns false with the reason.
bool ReadNewRecordId(DbConnection& connection, std::string_view statement,
                     std::string_view name, int* id, DbError* error);

/// One statement of a deletion group: bound with ":pID", and with ":pDirection" when
/// `directed`.
struct DeleteStep {
  std::string_view statement;
  bool directed = false;
};

/// Deletes record `id` by running `steps` in order in one transaction, `direction` going to
/// the directed ones. Returns false with the reason when any step fails (nothing is deleted).
bool DeleteInTransaction(DbConnection& connection, std::span<const DeleteStep> steps, int id,
                         int direction, DbError* error);

/// Refuses to touch row 1 of a table that must keep it. Returns false with the reason.
bool RefuseReservedRow(int id, DbError* error);
