/*
 * Stores devices as thread rows of the one setup, under the reserved devices parent. Each device
 * has three thread parameters (name, class identifier, parameters) and one module row per
 * position. Creating a device reads the next free ID and thread number, then writes the thread
 * row, its parameters and its positions, and optionally links it into the default rules. Updating
 * rewrites the name, the switch, the parameters and each position's blank flag. Saves do the name
 * clash test before the transaction; deletes run four statements in one.
 */
#include "configdb/device_store.h"

#include <array>
#include <functional>

#include "db/config_schema.h"
#include "db/sql_query.h"
#include "configdb/list_entries.h"
#include "configdb/config_records.h"
#include "configdb/setup_statements.h"
#include "configdb/thread_parameters.h"

namespace {

using thread_parameter::kDeviceClassId;
using thread_parameter::kDeviceName;
using thread_parameter::kDeviceParameters;

// THREADS keeps its switch as an integer, not as a boolean.
int32_t SwitchValue(bool enabled) { return enabled ? 1 : 0; }

// The device's name against every thread of the setup; a clash is another thread's ID.
bool PassesNameTest(DbConnection& connection, int id, std::string_view name, bool* clashed,
                    DbError* error) {
  // The name is trimmed before the test, so names that differ only in surrounding blanks clash.
  SqlQuery test(connection, setup_sql::TH4);
  test.BindText(":pName", TrimBlanks(name)).BindInt(":pSetupID", kSetupId);
  return PassesClashTest(test, id, kDeviceClashText, clashed, error);
}

// The clash test before any transaction, then `work` in one.
SaveResult SaveDevice(DbConnection& connection, int id, std::string_view name,
                      const std::function<bool(DbError*)>& work, DbError* error) {
  // The clash test runs outside RunSave, so a clash returns kClash without opening a transaction.
  // The work lambda therefore ignores RunSave's clash flag.
  bool clashed = false;
  if (!PassesNameTest(connection, id, name, &clashed, error)) {
    return clashed ? SaveResult::kClash : SaveResult::kFailed;
  }
  return RunSave(connection, [&](bool*, DbError* work_error) { return work(work_error); },
                 error);
}

DeviceTreeModule ReadTreeModule(const SqlQuery& query) {
  return {query.Int("ID"), query.TrimmedText("NAME"), query.Int("NUM"), query.Bool("ENABLED")};
}

ModulePosition ReadPosition(const SqlQuery& query) {
  // `in_use` is the inverse of the BLANK column; InsertPositions and UpdatePositions write it back
  // negated.
  return {query.Int("ID"), query.Int("NUM"), !query.Bool("BLANK")};
}

struct NextNumbers {
  int id = 0;
  int thread_no = 0;
};

// Both numbers come from the maximums plus one: for example MAXID 12 and MAXNO 4 give ID 13 and
// thread number 5. If no row comes back, `*next` is left unchanged.
bool ReadNextNumbers(DbConnection& connection, NextNumbers* next, DbError* error) {
  SqlQuery query(connection, setup_sql::TH5);
  if (!query.Exec(error)) return false;
  if (query.Next()) *next = {query.Int("MAXID") + 1, query.Int("MAXNO") + 1};
  return true;
}

bool InsertThread(DbConnection& connection, const DeviceRecord& device, NextNumbers next,
                  DbError* error) {
  SqlQuery insert(connection, setup_sql::TH6);
  insert.BindInt(":pSetupID", kSetupId).BindInt(":pMaxID", next.id)
      .BindInt(":pTypeID", reserved_thread::kDeviceType).BindText(":pName", device.name)
      .BindInt(":pParentID", reserved_thread::kDevices).BindInt(":pMaxNo", next.thread_no)
      .BindInt(":pEnabled", SwitchValue(device.enabled));
  return insert.Exec(error);
}

bool InsertPositions(DbConnection& connection, int thread_id,
                     const std::vector<ModulePosition>& positions, DbError* error) {
  SqlQuery insert(connection, setup_sql::M5);
  // `num` is the 1-based place in `positions`, not `module_id`: the third position gets num 3 and
  // ModuleCaption(3). Every row is enabled and is blank when not in use. The same query is rebound
  // and executed for each position, and the first failing one stops the loop.
  for (size_t index = 0; index < positions.size(); ++index) {
    const int num = static_cast<int>(index) + 1;
    insert.BindInt(":pThreadID", thread_id).BindInt(":pNum", num)
        .BindText(":pName", ModuleCaption(num)).BindBool(":pEnabled", true)
        .BindBool(":pBlank", !positions[index].in_use);
    if (!insert.Exec(error)) return false;
  }
  return true;
}

bool AddToDefaultRule(DbConnection& connection, int thread_id, RuleDirection direction,
                      DbError* error) {
  SqlQuery insert(connection, setup_sql::M6);
  const int value = static_cast<int>(direction);
  // One direction value is bound to both placeholders that M6 takes.
  insert.BindInt(":pDirection1", value).BindInt(":pDirection2", value)
      .BindInt(":pThreadID", thread_id);
  return insert.Exec(error);
}

bool WriteNewDevice(DbConnection& connection, const DeviceRecord& device,
                    DefaultRuleChoice rules, int* new_id, DbError* error) {
  NextNumbers next;
  // The thread row must exist first, because the parameters and the positions are keyed by
  // `next.id`. The name parameter gets the trimmed name, while the thread row gets `device.name`
  // as given.
  if (!ReadNextNumbers(connection, &next, error) ||
      !InsertThread(connection, device, next, error) ||
      !SetThreadParameter(connection, next.id, kDeviceName, TrimBlanks(device.name), error) ||
      !SetThreadParameter(connection, next.id, kDeviceClassId, device.class_id, error) ||
      !SetThreadParameter(connection, next.id, kDeviceParameters, device.parameters, error) ||
      !InsertPositions(connection, next.id, device.positions, error)) {
    return false;
  }
  // The receive link is added before the send link, and each only when chosen. `*new_id` is set
  // only after every step has succeeded.
  if (rules.receive && !AddToDefaultRule(connection, next.id, RuleDirection::kReceive, error)) {
    return false;
  }
  if (rules.send && !AddToDefaultRule(connection, next.id, RuleDirection::kSend, error)) {
    return false;
  }
  *new_id = next.id;
  return true;
}

bool UpdatePositions(DbConnection& connection, const std::vector<ModulePosition>& positions,
                     DbError* error) {
  SqlQuery update(connection, setup_sql::M7);
  // Positions are matched by `module_id`, so they must carry IDs read by ReadPositions. Only the
  // blank flag changes, and no rows are added or removed.
  for (const ModulePosition& position : positions) {
    update.BindBool(":pBlank", !position.in_use).BindInt(":pModuleID", position.module_id);
    if (!update.Exec(error)) return false;
  }
  return true;
}

bool WriteDevice(DbConnection& connection, int id, const DeviceRecord& device, DbError* error) {
  // The class identifier is not rewritten; only the name, the switch, the parameters and the
  // positions are.
  SqlQuery update(connection, setup_sql::TH7);
  update.BindText(":pName", device.name).BindInt(":pEnabled", SwitchValue(device.enabled))
      .BindInt(":pID", id);
  return update.Exec(error) &&
         SetThreadParameter(connection, id, kDeviceName, device.name, error) &&
         SetThreadParameter(connection, id, kDeviceParameters, device.parameters, error) &&
         UpdatePositions(connection, device.positions, error);
}

bool ReadDeviceRow(DbConnection& connection, int id, DeviceRecord* device, DbError* error) {
  SqlQuery query(connection, setup_sql::TH2);
  query.BindInt(":pSetupID", kSetupId).BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  if (!query.Next()) {
    *error = DbErrorFromText("There is no device " + std::to_string(id) + ".");
    return false;
  }
  device->name = query.TrimmedText("NAME");
  // Any nonzero TH_ENABLED counts as enabled, matching how SwitchValue writes 1.
  device->enabled = query.Int("TH_ENABLED") != 0;
  return true;
}

bool ReadPositions(DbConnection& connection, int id, std::vector<ModulePosition>* positions,
                   DbError* error) {
  SqlQuery query(connection, setup_sql::M2);
  query.BindInt(":pThreadID", id);
  return ReadEntries(query, &ReadPosition, positions, error);
}

}  // namespace

std::string ModuleCaption(int num) { return "Модуль " + std::to_string(num); }

bool LoadDeviceModules(DbConnection& connection, int thread_id,
                       std::vector<DeviceTreeModule>* modules, DbError* error) {
  SqlQuery query(connection, setup_sql::M1);
  query.BindInt(":pThreadID", thread_id);
  return ReadEntries(query, &ReadTreeModule, modules, error);
}

bool LoadDeviceTree(DbConnection& connection, std::vector<DeviceTreeNode>* devices,
                    DbError* error) {
  // The thread query is read to its end before any module query runs. If one module load fails,
  // the list is cleared, so the caller never sees a partial tree.
  devices->clear();
  SqlQuery query(connection, setup_sql::TH1);
  query.BindInt(":pSetupID", kSetupId).BindInt(":pThreadType", reserved_thread::kDeviceType);
  if (!query.Exec(error)) return false;
  while (query.Next()) {
    devices->push_back({query.Int("ID"), query.TrimmedText("NAME"),
                        query.Int("TH_ENABLED") != 0, {}});
  }
  for (DeviceTreeNode& device : *devices) {
    if (!LoadDeviceModules(connection, device.id, &device.modules, error)) {
      devices->clear();
      return false;
    }
  }
  return true;
}

bool LoadDevice(DbConnection& connection, int id, DeviceRecord* device, DbError* error) {
  return ReadDeviceRow(connection, id, device, error) &&
         GetThreadParameterText(connection, id, kDeviceClassId, &device->class_id, error) &&
         GetThreadParameterText(connection, id, kDeviceParameters, &device->parameters,
                                error) &&
         ReadPositions(connection, id, &device->positions, error);
}

std::vector<ModulePosition> NewDevicePositions(int module_count) {
  std::vector<ModulePosition> positions;
  // Positions for a new device have no module ID yet and are numbered from 1; only the first is in
  // use. For example, 3 gives {0,1,true}, {0,2,false}, {0,3,false}, and zero or a negative count
  // gives none.
  for (int num = 1; num <= module_count; ++num) positions.push_back({0, num, num == 1});
  return positions;
}

SaveResult CreateDevice(DbConnection& connection, const DeviceRecord& device,
                        DefaultRuleChoice rules, int* new_id, DbError* error) {
  int thread_id = 0;
  const SaveResult result = SaveDevice(
      connection, 0, device.name,
      [&](DbError* work_error) {
        return WriteNewDevice(connection, device, rules, &thread_id, work_error);
      },
      error);
  // The new ID reaches the caller only on kSaved; a clash or a failure leaves `*new_id` untouched.
  if (result == SaveResult::kSaved) *new_id = thread_id;
  return result;
}

SaveResult UpdateDevice(DbConnection& connection, int id, const DeviceRecord& device,
                        DbError* error) {
  return SaveDevice(
      connection, id, device.name,
      [&](DbError* work_error) { return WriteDevice(connection, id, device, work_error); },
      error);
}

bool DeleteDevice(DbConnection& connection, int id, DbError* error) {
  // DeleteInTransaction runs these four statements in this order for `id`.
  static constexpr std::array<DeleteStep, 4> kSteps = {{
      {setup_sql::TH8}, {setup_sql::M9}, {setup_sql::M10}, {setup_sql::TH9}}};
  return DeleteInTransaction(connection, kSteps, id, 0, error);
}
