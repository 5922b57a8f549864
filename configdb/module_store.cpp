/*
 * Loads and saves one module record. LoadModule chains its reads: the module row comes first,
 * because its THREAD_ID drives the device name and class lookups, then the send and receive rules
 * linked to the module. SaveModule writes the row and both rule lists in one transaction.
 */
#include "configdb/module_store.h"

#include "db/sql_query.h"
#include "configdb/link_lists.h"
#include "configdb/rule_store.h"
#include "configdb/config_records.h"
#include "configdb/setup_statements.h"
#include "configdb/thread_parameters.h"

namespace {

bool ReadModuleRow(DbConnection& connection, int id, ModuleRecord* module, DbError* error) {
  SqlQuery query(connection, setup_sql::M3);
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  // A missing row is an error, not an empty record.
  if (!query.Next()) {
    *error = DbErrorFromText("There is no module " + std::to_string(id) + ".");
    return false;
  }
  module->thread_id = query.Int("THREAD_ID");
  module->name = query.TrimmedText("NAME");
  module->num = query.Int("NUM");
  module->enabled = query.Bool("ENABLED");
  module->smsc_phone = query.TrimmedText("SMSC_PHONE");
  return true;
}

bool ReadDeviceName(DbConnection& connection, int thread_id, std::string* name,
                    DbError* error) {
  SqlQuery query(connection, setup_sql::TH3);
  query.BindInt(":pSetupID", kSetupId).BindInt(":pThreadID", thread_id);
  if (!query.Exec(error)) return false;
  *name = query.Next() ? query.TrimmedText("NAME") : std::string();
  return true;
}

bool WriteModuleRow(DbConnection& connection, int id, const ModuleRecord& module,
                    DbError* error) {
  SqlQuery update(connection, setup_sql::M4);
  update.BindText(":pName", TrimBlanks(module.name)).BindBool(":pEnabled", module.enabled)
      .BindText(":pSMSCPhone", StoredSmscPhone(module.smsc_phone)).BindInt(":pID", id);
  return update.Exec(error);
}

}  // namespace

// An empty or all-blank entry is stored as a single blank; " 12345 " becomes "12345 ".
std::string StoredSmscPhone(std::string_view typed) { return TrimBlanks(typed) + " "; }

bool LoadModule(DbConnection& connection, int id, ModuleRecord* module, DbError* error) {
  // Each step runs only when the previous one succeeded, so on failure `*module` may be partly
  // filled.
  return ReadModuleRow(connection, id, module, error) &&
         ReadDeviceName(connection, module->thread_id, &module->device_name, error) &&
         GetThreadParameterText(connection, module->thread_id, thread_parameter::kDeviceClassId,
                                &module->device_class_id, error) &&
         LoadSendRulesOf(connection, RuleOwner::kModule, id, &module->send_rules, error) &&
         LoadRecvRulesOf(connection, RuleOwner::kModule, id, &module->recv_rules, error);
}

bool SaveModule(DbConnection& connection, int id, const ModuleRecord& module, DbError* error) {
  const std::vector<int> send_ids = IdsOf(module.send_rules);
  const std::vector<int> recv_ids = IdsOf(module.recv_rules);
  return connection.InTransaction(
      [&](DbError* work_error) {
        // The two kModuleRules saves do not disturb each other, because each deletes only the
        // links of its own direction before inserting. Any failure also rolls back the row update.
        return WriteModuleRow(connection, id, module, work_error) &&
               SaveLinkList(connection, LinkList::kModuleRules, id, RuleDirection::kSend,
                            send_ids, work_error) &&
               SaveLinkList(connection, LinkList::kModuleRules, id, RuleDirection::kReceive,
                            recv_ids, work_error);
      },
      error);
}

bool LoadUsableModules(DbConnection& connection, std::vector<RuleModule>* modules,
                       DbError* error) {
  // Read with ReadEntries, so the rows keep the statement's order; no ORDER_NUM is used.
  SqlQuery query(connection, setup_sql::M8);
  return ReadEntries(query, &ReadRuleModule, modules, error);
}
