// The connecting routine: a new connection replaces the current one only when it opens and
// its schema version is the program's.
#include <gtest/gtest.h>

#include <regex>

#include "db/database_version.h"
#include "db/db_error.h"
#include "configdb/setup_database.h"
#include "testsupport/config_test_database.h"

namespace {

class SetupDatabaseConnect : public SetupDatabaseTest {
 protected:
  // Rewrites the DATABASE row of VERSIONS through the fixture's connection, so the next Connect
  // reads that version.
  void SetDatabaseVersion(const std::string& version) {
    SqlQuery update(Db(), "UPDATE VERSIONS SET VERSION=:pVersion WHERE TASK='DATABASE'");
    update.BindText(":pVersion", version);
    DbError error;
    ASSERT_TRUE(update.Exec(&error)) << DatabaseErrorText(error);
  }

  // Whether `database` answers on its current connection with the version of this database.
  static bool Answers(SetupDatabase& database, const std::string& expected_version) {
    std::string version;
    DbError error;
    // The && order keeps ReadDatabaseVersion off a closed connection; a read error just yields
    // false.
    return database.IsConnected() &&
           ReadDatabaseVersion(database.Connection(), &version, &error) &&
           version == expected_version;
  }
};

TEST_P(SetupDatabaseConnect, SchemaVersionIsFirstAndThirdNumberOfTheFileVersion) {
  SetDatabaseVersion("3.10");
  struct Case {
    FileVersion program;
    bool accepted;
  };
  for (const Case& test : {Case{{3, 12, 10, 6}, true}, Case{{3, 12, 11, 6}, false},
                           Case{{3, 10, 12, 6}, false}, Case{{3, 0, 10, 0}, true}}) {
    // A fresh object per case, so no earlier connection carries over.
    SetupDatabase database(test.program);
    DbError error;
    EXPECT_EQ(database.Connect(Settings(), &error), test.accepted)
        << test.program.major << "." << test.program.minor << "." << test.program.build;
    EXPECT_EQ(database.IsConnected(), test.accepted);
    if (!test.accepted) {
      // A refusal reports the mismatch text alone.
      EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{kVersionMismatchText});
    }
  }
}

TEST_P(SetupDatabaseConnect, FailedConnectKeepsThePreviousConnection) {
  SetupDatabase database;
  DbError error;
  ASSERT_TRUE(database.Connect(Settings(), &error)) << DatabaseErrorText(error);
  // The first Connect succeeded, so the database carries the version derived from the program's
  // own file version.
  const std::string expected = DatabaseVersionOf(ProgramFileVersion());
  // Compared below: a failed Connect must leave this very object in place.
  DbConnection* const previous = &database.Connection();

  // An unknown data source and a missing ODBC driver; both fail while opening, before any version
  // check.
  for (const ConnectionSettings& bad :
       {ConnectionSettings{"NoSuchTelvaneSource", "", ""},
        ConnectionSettings{"DRIVER=NoSuchOdbcDriver;Database=x", "", ""}}) {
    DbError failure;
    EXPECT_FALSE(database.Connect(bad, &failure)) << bad.data_source;
    const std::vector<std::string> boxes = DatabaseErrorReport(failure);
    // Checked first since front() on an empty report would be undefined.
    ASSERT_FALSE(boxes.empty());
    // A provider error reads as its number in 8 hexadecimal digits, its source, its text.
    EXPECT_TRUE(std::regex_match(boxes.front(), std::regex("[0-9A-F]{8}\n[^\n]+\n[^\n]+")))
        << boxes.front();
    EXPECT_EQ(&database.Connection(), previous);
    EXPECT_TRUE(Answers(database, expected));
  }
}

TEST_P(SetupDatabaseConnect, WrongVersionKeepsThePreviousConnection) {
  SetupDatabase database;
  DbError error;
  ASSERT_TRUE(database.Connect(Settings(), &error)) << DatabaseErrorText(error);
  SetDatabaseVersion("9.99");
  // The version now read is 9.99, so this Connect fails at the version check.
  EXPECT_FALSE(database.Connect(Settings(), &error));
  EXPECT_EQ(error.text, kVersionMismatchText);
  // The old connection still answers with 9.99: a refused Connect keeps it even when its database
  // no longer matches the program.
  EXPECT_TRUE(Answers(database, "9.99"));
}

TEST_P(SetupDatabaseConnect, SuccessfulConnectReplacesTheConnection) {
  SetupDatabase database;
  DbError error;
  ASSERT_TRUE(database.Connect(Settings(), &error)) << DatabaseErrorText(error);
  const ConnectionSettings other = FreshDatabaseSettings(GetParam(), Odbc(), "Other", Folder());
  {
    // This connection ends with the block, before database opens the same source.
    auto connection = DbConnection::Open(other, &error);
    ASSERT_NE(connection, nullptr) << DatabaseErrorText(error);
    ASSERT_TRUE(BuildConfigDatabase(*connection, GetParam(), &error));
    // Only the second database carries this mark, so the read at the end proves which database is
    // reached.
    SqlQuery mark(*connection, "UPDATE THREADS SET NAME='Other' WHERE ID=1");
    ASSERT_TRUE(mark.Exec(&error)) << DatabaseErrorText(error);
  }
  ASSERT_TRUE(database.Connect(other, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(database.Connection().DataSource(), other.data_source);
  SqlQuery name(database.Connection(), "SELECT NAME FROM THREADS WHERE ID=1");
  ASSERT_TRUE(name.Exec(&error) && name.Next());
  EXPECT_EQ(name.TrimmedText("NAME"), "Other");
}

// Runs every test on both engines, each instance named by its engine.
INSTANTIATE_TEST_SUITE_P(Engines, SetupDatabaseConnect, kBothEngines, EngineName());

}  // namespace
