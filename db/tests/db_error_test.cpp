/*
 * Tests how failures become report boxes. An own text gives one box. Tagged ODBC text gives the
 * number, the joined tags and the description. Untagged text gets the generic source and number 0,
 * and a failure without database text keeps Qt's text.
 */
#include "db/db_error.h"

#include <gtest/gtest.h>

#include <QSqlError>

namespace {

TEST(DatabaseErrorReport, OwnFailureGivesOneBoxWithItsText) {
  const DbError error = DbErrorFromText("Несовместимость версии БД и TELVANE сервера.");
  EXPECT_EQ(DatabaseErrorReport(error),
            std::vector<std::string>{"Несовместимость версии БД и TELVANE сервера."});
}

TEST(DatabaseErrorReport, ProviderErrorGivesNumberSourceAndDescription) {
  // The native code "7" prints as 00000007, and the two tags join with a space into one source.
  const QSqlError qt_error("QODBC: Unable to connect",
                           "[unixODBC][Driver Manager]Data source name not found",
                           QSqlError::ConnectionError, "7");
  const DbError error = DbErrorFromQt(qt_error);
  ASSERT_EQ(error.provider_errors.size(), 1u);
  EXPECT_EQ(DatabaseErrorReport(error),
            std::vector<std::string>{"00000007\nunixODBC Driver Manager\nData source name not found"});
}

TEST(DatabaseErrorReport, MessageWithoutTagsHasAGenericSourceAndNumberZero) {
  // The empty native code reads as 0, and trimming drops the line end after the semicolon.
  const QSqlError qt_error("QODBC: Unable to execute statement",
                           "ERROR: value too long for type character varying(100);\n",
                           QSqlError::StatementError, "");
  EXPECT_EQ(DatabaseErrorText(DbErrorFromQt(qt_error)),
            "00000000\nODBC\nERROR: value too long for type character varying(100);");
}

TEST(DatabaseErrorReport, FailureWithoutDatabaseTextKeepsQtsText) {
  const DbError error = DbErrorFromQt(QSqlError("Driver not loaded", "", QSqlError::ConnectionError));
  EXPECT_TRUE(error.provider_errors.empty());
  EXPECT_EQ(DatabaseErrorText(error), "Driver not loaded");
}

}  // namespace
