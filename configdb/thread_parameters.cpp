/*
 * Reads and writes per-thread named parameters through prepared setup statements, binding kSetupId
 * into each row query. A read asks P1 and falls back to P2 only when P1 returns no row. The typed
 * getters then convert the resulting variant. A write resolves the attribute (P3), the thread's
 * type (P4) and whether the thread already has a row (P5), and converts the value, before it runs
 * P7 or P6.
 */
#include "configdb/thread_parameters.h"

#include <charconv>

#include "db/sql_query.h"
#include "configdb/config_records.h"
#include "configdb/setup_statements.h"

namespace {

// ATTR_TYPE_ID of an integer attribute: its value lives in VALUE_INT, while every other kind keeps
// its value in VALUE_CHAR.
constexpr int32_t kIntegerAttribute = 1;
// What VALUE_CHAR holds for an integer parameter.
constexpr std::string_view kNoText = " ";

// Runs P1 or P2 for one thread and name; `*found` tells whether a row came back.
bool ReadParameterRow(DbConnection& connection, std::string_view statement, int32_t thread_id,
                      std::string_view name, ThreadParameter* value, bool* found,
                      DbError* error) {
  SqlQuery query(connection, statement);
  query.BindInt(":pSetupID", kSetupId).BindInt(":pThreadID", thread_id)
      .BindText(":pAttrName", name);
  if (!query.Exec(error)) return false;
  *found = query.Next();
  if (!*found) return true;
  if (query.Int("ATTR_TYPE_ID") == kIntegerAttribute) {
    *value = query.Int("VALUE_INT");
  } else {
    *value = query.TrimmedText("VALUE_CHAR");
  }
  return true;
}

struct Attribute {
  int32_t id = 0;
  int32_t kind = 0;
};

bool ReadAttribute(DbConnection& connection, std::string_view name, Attribute* attribute,
                   DbError* error) {
  SqlQuery query(connection, setup_sql::P3);
  query.BindText(":pName", name);
  if (!query.Exec(error)) return false;
  // An unknown name is an error rather than an empty result, so SetThreadParameter stops before
  // writing.
  if (!query.Next()) {
    *error = DbErrorFromText("Unknown thread parameter \"" + std::string(name) + "\".");
    return false;
  }
  *attribute = {query.Int("ID"), query.Int("ATTR_TYPE_ID")};
  return true;
}

bool ReadThreadType(DbConnection& connection, int32_t thread_id, int32_t* type_id,
                    DbError* error) {
  SqlQuery query(connection, setup_sql::P4);
  query.BindInt(":pThreadID", thread_id);
  if (!query.Exec(error)) return false;
  // The thread's TYPE_ID is bound into the written row, so a missing thread also stops the write.
  if (!query.Next()) {
    *error = DbErrorFromText("There is no thread " + std::to_string(thread_id) + ".");
    return false;
  }
  *type_id = query.Int("TYPE_ID");
  return true;
}

bool HasOwnValue(DbConnection& connection, int32_t thread_id, int32_t attribute_id,
                 bool* exists, DbError* error) {
  SqlQuery query(connection, setup_sql::P5);
  query.BindInt(":pSetupID", kSetupId).BindInt(":pThreadID", thread_id)
      .BindInt(":pAttrID", attribute_id);
  if (!query.Exec(error)) return false;
  *exists = query.Next();
  return true;
}

// `text` as a 32-bit integer, blanks around it allowed.
bool ParseInt(std::string_view text, int32_t* value) {
  const std::string trimmed = TrimBlanks(text);
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, failure] = std::from_chars(trimmed.data(), end, *value);
  // Empty or all-blank text fails, as does anything from_chars leaves unread or out of range: " 42
  // " gives 42, while "42x", "+5" and "3000000000" fail.
  return !trimmed.empty() && failure == std::errc() && stop == end;
}

struct StoredValue {
  int32_t value_int = 0;
  std::string value_char;
};

// The column values of `value` for an attribute of `kind`.
bool ToStoredValue(const std::variant<int32_t, std::string>& value, int32_t kind,
                   std::string_view name, StoredValue* stored, DbError* error) {
  // A text attribute takes an integer as its decimal text, 7 as "7", and keeps value_int at 0.
  if (kind != kIntegerAttribute) {
    const auto* number = std::get_if<int32_t>(&value);
    stored->value_char = number ? std::to_string(*number) : std::get<std::string>(value);
    return true;
  }
  // An integer attribute keeps a blank in VALUE_CHAR; a text value must parse whole, so "12"
  // stores 12 and "12 kg" fails.
  stored->value_char = kNoText;
  if (const auto* number = std::get_if<int32_t>(&value)) {
    stored->value_int = *number;
    return true;
  }
  if (ParseInt(std::get<std::string>(value), &stored->value_int)) return true;
  *error = DbErrorFromText("The value of \"" + std::string(name) + "\" is not a number.");
  return false;
}

}  // namespace

bool GetThreadParameter(DbConnection& connection, int32_t thread_id, std::string_view name,
                        ThreadParameter* value, DbError* error) {
  *value = std::monostate{};
  bool found = false;
  if (!ReadParameterRow(connection, setup_sql::P1, thread_id, name, value, &found, error)) {
    return false;
  }
  // P2 is asked only when P1 found no row; its own `found` is not checked, so no row from either
  // is success with nothing.
  if (found) return true;
  return ReadParameterRow(connection, setup_sql::P2, thread_id, name, value, &found, error);
}

bool GetThreadParameterInt(DbConnection& connection, int32_t thread_id, std::string_view name,
                           int32_t* value, DbError* error) {
  ThreadParameter parameter;
  if (!GetThreadParameter(connection, thread_id, name, &parameter, error)) return false;
  if (const auto* number = std::get_if<int32_t>(&parameter)) {
    *value = *number;
    return true;
  }
  // A text counts as a number only when it parses whole after trimming; no value at all falls
  // through to the same error as a non-numeric text.
  if (const auto* text = std::get_if<std::string>(&parameter); text && ParseInt(*text, value)) {
    return true;
  }
  *error = DbErrorFromText("The parameter \"" + std::string(name) + "\" of thread " +
                           std::to_string(thread_id) + " is not a number.");
  return false;
}

bool GetThreadParameterText(DbConnection& connection, int32_t thread_id, std::string_view name,
                            std::string* value, DbError* error) {
  ThreadParameter parameter;
  if (!GetThreadParameter(connection, thread_id, name, &parameter, error)) return false;
  if (const auto* number = std::get_if<int32_t>(&parameter)) {
    *value = std::to_string(*number);
  } else if (const auto* text = std::get_if<std::string>(&parameter)) {
    *value = *text;
  } else {
    // No value is not an error here: it reads as an empty string.
    value->clear();
  }
  return true;
}

bool SetThreadParameter(DbConnection& connection, int32_t thread_id, std::string_view name,
                        const std::variant<int32_t, std::string>& value, DbError* error) {
  Attribute attribute;
  int32_t type_id = 0;
  bool exists = false;
  StoredValue stored;
  // These run in this order and stop at the first failure, so nothing is written unless the
  // attribute, the thread and the value all pass.
  if (!ReadAttribute(connection, name, &attribute, error) ||
      !ReadThreadType(connection, thread_id, &type_id, error) ||
      !HasOwnValue(connection, thread_id, attribute.id, &exists, error) ||
      !ToStoredValue(value, attribute.kind, name, &stored, error)) {
    return false;
  }
  // P7 when the thread already has its own row for the attribute, P6 otherwise; both get the same
  // bindings, the thread's type included.
  SqlQuery write(connection, exists ? setup_sql::P7 : setup_sql::P6);
  write.BindInt(":pSetupID", kSetupId).BindInt(":pThreadID", thread_id)
      .BindInt(":pAttrID", attribute.id).BindInt(":pTypeID", type_id)
      .BindInt(":pValueInt", stored.value_int);
  // Integer attributes bind their single blank as plain text, text attributes bind their value
  // with BindMemo.
  if (attribute.kind == kIntegerAttribute) {
    write.BindText(":pValueChar", stored.value_char);
  } else {
    write.BindMemo(":pValueChar", stored.value_char);
  }
  return write.Exec(error);
}
