// Send and receive rules: their pages' lists, the rule lists embedded in user, module and
// action dialogs, and loading, saving and deleting one rule with its embedded lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"
#include "configdb/list_entries.h"
#include "configdb/record_save.h"

/// Refusal of a rule whose name, or whose conditions, another rule has.
inline constexpr std::string_view kRuleClashText = "Правило с такими свойствами уже существует.";

/// The lists a rule's dialog embeds. A send rule uses its modules in list order.
struct RuleLists {
  std::vector<RuleModule> modules;
  std::vector<UserEntry> users;
  std::vector<ActionEntry> actions;
};

/// A send rule as its dialog holds it.
struct SendRuleRecord {
  std::string name;
  std::string prefix;
  bool enabled = true;
  RuleLists lists;
};

/// A receive rule as its dialog holds it.
struct RecvRuleRecord {
  std::string name;
  std::string prefix;
  std::string body;
  bool enabled = true;
  RuleLists lists;
};

/// The records whose dialogs embed a list of rules.
enum class RuleOwner { kUser, kModule, kAction };

/// All send rules (the page list). Returns false with the reason in `*error`.
bool LoadSendRules(DbConnection& connection, std::vector<SendRuleEntry>* rules, DbError* error);
/// All receive rules (the page list). Returns false with the reason in `*error`.
bool LoadRecvRules(DbConnection& connection, std::vector<RecvRuleEntry>* rules, DbError* error);

/// The send rules linked to user, module or action `owner_id`.
bool LoadSendRulesOf(DbConnection& connection, RuleOwner owner, int owner_id,
                     std::vector<SendRuleEntry>* rules, DbError* error);
/// The receive rules linked to user, module or action `owner_id`.
bool LoadRecvRulesOf(DbConnection& connection, RuleOwner owner, int owner_id,
                     std::vector<RecvRuleEntry>* rules, DbError* error);

/// The usable modules of rule `rule_id` in `direction`, in their stored order.
bool LoadRuleModules(DbConnection& connection, int rule_id, RuleDirection direction,
                     std::vector<RuleModule>* modules, DbError* error);

/// Reads send rule `id` with its modules, users and actions. Returns false with the reason
/// (also when the rule no longer exists).
bool LoadSendRule(DbConnection& connection, int id, SendRuleRecord* rule, DbError* error);
/// Reads receive rule `id` with its modules, users and actions.
bool LoadRecvRule(DbConnection& connection, int id, RecvRuleRecord* rule, DbError* error);

/// Saves send rule `id` (0 for a new one) with its three lists in one transaction; the
/// name and prefix are trimmed, and rule 1 always keeps "По умолчанию" and "*". On success
/// `*saved_id` is the rule's ID. A clash with another rule's name or prefix writes nothing.
SaveResult SaveSendRule(DbConnection& connection, int id, const SendRuleRecord& rule,
                        int* saved_id, DbError* error);
/// Saves receive rule `id` (0 for a new one) as SaveSendRule does; an empty prefix or body is
/// stored as one blank, and rule 1 keeps its name and matches every sender and text. A clash
/// is another rule with the same name, or with the same prefix and body.
SaveResult SaveRecvRule(DbConnection& connection, int id, const RecvRuleRecord& rule,
                        int* saved_id, DbError* error);

/// Deletes send rule `id` and its send-direction links in one transaction. Rule 1 is refused.
bool DeleteSendRule(DbConnection& connection, int id, DbError* error);
/// Deletes receive rule `id` and its receive-direction links. Rule 1 is refused.
bool DeleteRecvRule(DbConnection& connection, int id, DbError* error);
