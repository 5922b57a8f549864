/*
 * Turns the current row of a list statement into one entry, reading its columns by name.
 */
#include "configdb/list_entries.h"

#include "configdb/record_save.h"

UserEntry ReadUserEntry(const SqlQuery& query) {
  return {query.Int("ID"), query.TrimmedText("NAME"), query.TrimmedText("TITLE"),
          query.Bool("ENABLED")};
}

SendRuleEntry ReadSendRuleEntry(const SqlQuery& query) {
  SendRuleEntry entry{query.Int("ID"), query.TrimmedText("NAME"), query.TrimmedText("PREFIX"),
                      query.Bool("ENABLED")};
  // Row kReservedRowId always shows kDefaultRuleName and kAnyText, whatever name and prefix are
  // stored for it.
  if (entry.id == kReservedRowId) {
    entry.name = std::string(kDefaultRuleName);
    entry.prefix = std::string(kAnyText);
  }
  return entry;
}

RecvRuleEntry ReadRecvRuleEntry(const SqlQuery& query) {
  RecvRuleEntry entry{query.Int("ID"), query.TrimmedText("NAME"), query.TrimmedText("PREFIX"),
                      query.TrimmedText("BODY"), query.Bool("ENABLED")};
  // Only the name is replaced here; a receive rule's stored prefix and body are shown as they are
  // read.
  if (entry.id == kReservedRowId) entry.name = std::string(kDefaultRuleName);
  return entry;
}

NamedEntry ReadNamedEntry(const SqlQuery& query) {
  return {query.Int("ID"), query.TrimmedText("NAME"), query.Bool("ENABLED")};
}

// TH_NAME and TH_ENABLED fill in the owning device's name and switch.
RuleModule ReadRuleModule(const SqlQuery& query) {
  return {query.Int("ID"),          query.TrimmedText("NAME"),    query.Int("NUM"),
          query.Bool("ENABLED"),    query.TrimmedText("TH_NAME"), query.Bool("TH_ENABLED")};
}
