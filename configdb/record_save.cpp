/*
 * Holds the steps that saves and deletions share. RunSave wraps a body in a transaction and tells
 * a clash from other failures through a flag the body sets. The helpers below are the pieces that
 * such bodies chain together.
 */
#include "configdb/record_save.h"

SaveResult RunSave(DbConnection& connection, const SaveWork& work, DbError* error) {
  bool clashed = false;
  const bool saved = connection.InTransaction(
      [&](DbError* work_error) { return work(&clashed, work_error); }, error);
  // Any failure that the clash test did not flag, whether in the body or in the transaction,
  // reports kFailed.
  if (saved) return SaveResult::kSaved;
  return clashed ? SaveResult::kClash : SaveResult::kFailed;
}

// Every row is looked at, not only the first: a send rule's test matches by name or by
// prefix, so the edited record itself may come first and hide another with its prefix.
bool PassesClashTest(SqlQuery& test, int id, std::string_view clash_message, bool* clashed,
                     DbError* error) {
  if (!test.Exec(error)) return false;
  while (test.Next()) {
    // For a new record `id` is 0, so any row found counts as a clash.
    if (test.Int("ID") != id) {
      *clashed = true;
      *error = DbErrorFromText(std::string(clash_message));
      return false;
    }
  }
  return true;
}

bool ReadNewRecordId(DbConnection& connection, std::string_view statement,
                     std::string_view name, int* id, DbError* error) {
  SqlQuery query(connection, statement);
  query.BindText(":pName", name);
  if (!query.Exec(error)) return false;
  // Relies on the name being unique; the ID of the first matching row is taken.
  if (!query.Next()) {
    *error = DbErrorFromText("The record just saved cannot be found by its name.");
    return false;
  }
  *id = query.Int("ID");
  return true;
}

bool DeleteInTransaction(DbConnection& connection, std::span<const DeleteStep> steps, int id,
                         int direction, DbError* error) {
  return connection.InTransaction(
      [&](DbError* step_error) {
        // Steps run in the given order and stop at the first failure, so callers list the child
        // rows before the record row.
        for (const DeleteStep& step : steps) {
          SqlQuery query(connection, step.statement);
          query.BindInt(":pID", id);
          if (step.directed) query.BindInt(":pDirection", direction);
          if (!query.Exec(step_error)) return false;
        }
        return true;
      },
      error);
}

bool RefuseReservedRow(int id, DbError* error) {
  if (id != kReservedRowId) return true;
  *error = DbErrorFromText("The record with ID 1 is reserved and cannot be deleted.");
  return false;
}
