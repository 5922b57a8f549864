// A fresh database of either engine with the configuration tables, the gateway's message
// tables and a few client accounts, for the tests of what the gateway stores.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql_query.h"
#include "gateway/store/message_schema.h"
#include "testsupport/config_test_database.h"

/// An account the fixture adds after user 1: name, password as the client sends it, switch.
struct TestAccount {
  const char* name;
  const char* password;
  bool enabled;
};

class MessageDatabaseTest : public SetupDatabaseTest {
 protected:
  /// Builds the message tables and adds `accounts` (IDs 2, 3, ... in order).
  void CreateMessageTables(const std::vector<TestAccount>& accounts) {
    DbError error;
    ASSERT_TRUE(Db().InTransaction(
        [&](DbError* failure) {
          for (const std::string& statement : MessageSchemaStatements(GetParam())) {
            if (!SqlQuery(Db(), statement).Exec(failure)) return false;
          }
          for (const TestAccount& account : accounts) {
            SqlQuery add(Db(), "INSERT INTO SMS_USERS (NAME,PASSWORD,ENABLED)"
                               " VALUES (:pName,:pPassword,:pEnabled)");
            add.BindText(":pName", account.name)
                .BindText(":pPassword", std::string("*") + account.password)
                .BindInt(":pEnabled", account.enabled ? 1 : 0);
            if (!add.Exec(failure)) return false;
          }
          return true;
        },
        &error))
        << DatabaseErrorText(error);
  }
};
