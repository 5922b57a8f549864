// Modules (SIM positions of a device): one module as its dialog edits it, with the rules that
// use it, and the picker's list of every usable module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"
#include "configdb/list_entries.h"

/// A module as its dialog holds it. The device's name and class are read only.
struct ModuleRecord {
  int thread_id = 0;
  std::string name;
  int num = 0;
  bool enabled = true;
  std::string smsc_phone;  // empty: the number stored on the SIM card is used
  std::string device_name;
  std::string device_class_id;
  std::vector<SendRuleEntry> send_rules;
  std::vector<RecvRuleEntry> recv_rules;
};

/// How an SMS centre number is stored: trimmed and followed by one blank.
std::string StoredSmscPhone(std::string_view typed);

/// Reads module `id` with its device's name and class and its send and receive rules. The
/// SMS centre number reads trimmed, a NULL as empty. Returns false with the reason (also when
/// the module no longer exists).
bool LoadModule(DbConnection& connection, int id, ModuleRecord* module, DbError* error);

/// Saves module `id` in one transaction: trimmed name, switch, SMS centre number, and its send
/// and receive rule lists in list order. Returns false with the reason; nothing is written then.
bool SaveModule(DbConnection& connection, int id, const ModuleRecord& module, DbError* error);

/// Every usable module of every device, by number (the picker of a rule's module list).
bool LoadUsableModules(DbConnection& connection, std::vector<RuleModule>* modules,
                       DbError* error);
