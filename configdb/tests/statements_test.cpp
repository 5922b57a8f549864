// The statement texts are a contract with the gateway service: a few are checked byte for
// byte, and every one must run unchanged on both engines.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "configdb/setup_statements.h"
#include "testsupport/config_test_database.h"

namespace {

TEST(SetupStatementsText, KeepsEveryBlankAndLineBreak) {
  // Adjacent literals join, so every leading blank, every blank before "\n" and the trailing blank
  // are part of the expected text.
  EXPECT_EQ(setup_sql::M6,
            " INSERT INTO SMS_MODULES_RULES (RULE_ID,MODULE_ID,DIRECTION,ORDER_NUM) \n"
            " SELECT 1, ID AS MODULE_ID,:pDirection1,(SELECT COUNT(*) FROM SMS_MODULES_RULES "
            "WHERE RULE_ID=1 AND DIRECTION=:pDirection2)+ID AS ORDER_NUM \n"
            " FROM SMS_MODULES WHERE THREAD_ID=:pThreadID AND BLANK=0 ");
  EXPECT_EQ(setup_sql::P1,
            "SELECT THA.ATTR_TYPE_ID, THP.VALUE_INT, THP.VALUE_CHAR\n"
            "FROM TH_PARAMETERS THP, TH_ATTRIBUTES THA\n"
            "WHERE THP.SETUP_ID=:pSetupID\n"
            "  AND THP.THREAD_ID=:pThreadID\n"
            "  AND THA.ID=THP.ATTR_ID\n"
            "  AND RTRIM(THA.NAME)=:pAttrName");
  // Even the blank in "TASK_DAY =" is kept.
  EXPECT_EQ(setup_sql::K4,
            "UPDATE SMS_TASKS SET NAME=:pName,\nTYPE_ID=:pTypeID,\nDATE_START=:pDateStart,\n"
            "DATE_STOP=:pDateStop,\nTASK_TIME=:pTaskTime,\nTASK_DAY =:pTaskDay,\n"
            "ENABLED=:pEnabled\nWHERE ID=:pID");
  EXPECT_EQ(setup_sql::U6, " SELECT ID, NAME, TITLE, ENABLED FROM SMS_USERS");
  EXPECT_EQ(setup_sql::M4,
            "UPDATE SMS_MODULES \n SET NAME=:pName, \n ENABLED=:pEnabled, \n"
            " SMSC_PHONE=:pSMSCPhone\nWHERE ID=:pID");
  EXPECT_EQ(setup_sql::R16Module,
            "SELECT ID, NAME, PREFIX, BODY, ENABLED\n"
            "FROM SMS_RECV_RULES AS RR, SMS_MODULES_RULES AS MR\n"
            "WHERE RR.ID=MR.RULE_ID AND MR.MODULE_ID=:pID\nAND MR.DIRECTION=:pDirection");
}

TEST(SetupStatementsText, NamesAreUniqueAndTextsCarryNoCarriageReturn) {
  std::set<std::string_view> names;
  for (const auto& statement : setup_sql::kAllStatements) {
    // insert gives false in .second for a name already seen, so each duplicate fails with its
    // name.
    EXPECT_TRUE(names.insert(statement.name).second) << statement.name;
    // Texts may break lines with "\n" but must hold no "\r".
    EXPECT_EQ(statement.text.find('\r'), std::string_view::npos) << statement.name;
  }
}

// Selects the bind call BindDummyValues uses; kMemo goes through BindMemo and kText through
// BindText.
enum class Kind { kInt, kText, kMemo, kBool, kDateTime, kDouble };

// The declared kind of every parameter that is not an integer.
const std::map<std::string, Kind, std::less<>> kParameterKinds = {
    {":pName", Kind::kText},       {":pPrefix", Kind::kText},     {":pBody", Kind::kText},
    {":pTitle", Kind::kText},      {":pPassword", Kind::kText},   {":pCLSIDStr", Kind::kText},
    {":pSMSCPhone", Kind::kText},  {":pAttrName", Kind::kText},   {":pCfgStr", Kind::kMemo},
    {":pValueChar", Kind::kMemo},  {":pEnabled", Kind::kBool},    {":pBlank", Kind::kBool},
    {":pDateStart", Kind::kDateTime}, {":pDateStop", Kind::kDateTime},
    {":pTaskTime", Kind::kDouble},
};

Kind KindOf(const std::string& name, std::string_view statement) {
  // THREADS keeps its switch as an integer.
  if (name == ":pEnabled" && statement.find("THREADS") != std::string_view::npos) {
    return Kind::kInt;
  }
  const auto found = kParameterKinds.find(name);
  // Names not in the map, such as :pID or :pThreadID, bind as integers.
  return found == kParameterKinds.end() ? Kind::kInt : found->second;
}

// Binds a harmless value of the declared kind to every parameter of `text`; the end date
// gets the typed NULL it is sent as when a task has no end.
void BindDummyValues(SqlQuery& query, std::string_view text) {
  // sregex_iterator walks std::string iterators, so the view is copied into a string that outlives
  // the loop.
  const std::string statement(text);
  // Static, so the pattern is built once for all statements; a name repeated in one text is bound
  // once per occurrence.
  static const std::regex kParameter(":p[A-Za-z0-9]+");
  for (std::sregex_iterator it(statement.begin(), statement.end(), kParameter), end; it != end;
       ++it) {
    const std::string name = it->str();
    // The whole text goes along so the THREADS case of :pEnabled can be seen.
    switch (KindOf(name, text)) {
      case Kind::kText: query.BindText(name, "x"); break;
      case Kind::kMemo: query.BindMemo(name, "memo"); break;
      case Kind::kBool: query.BindBool(name, true); break;
      case Kind::kDouble: query.BindDouble(name, 0.25); break;
      case Kind::kDateTime:
        // Of the two date parameters only :pDateStart gets a value, day count 45000.5.
        query.BindDateTime(name, name == ":pDateStop" ? std::nullopt : std::optional(45000.5));
        break;
      // :pMaxID gets 1000 and every other integer 1.
      case Kind::kInt: query.BindInt(name, name == ":pMaxID" ? 1000 : 1); break;
    }
  }
}

class SetupStatementsRun : public SetupDatabaseTest {};

TEST_P(SetupStatementsRun, EveryStatementRunsWithItsParametersBound) {
  for (const auto& statement : setup_sql::kAllStatements) {
    DbError error;
    bool ran = false;
    // InTransaction's own result is not used, since the lambda always returns false; ran keeps
    // Exec's outcome and error keeps its text.
    Db().InTransaction(
        [&](DbError* failure) {
          SqlQuery query(Db(), statement.text);
          BindDummyValues(query, statement.text);
          ran = query.Exec(failure);
          return false;  // leave nothing behind for the next statement
        },
        &error);
    // A failing statement is reported by name with the provider's text.
    EXPECT_TRUE(ran) << statement.name << ": " << DatabaseErrorText(error);
  }
  // Twelve THREADS rows after the whole run show the rollbacks undid every change to that table.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM THREADS"), 12);
}

// Each test runs once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, SetupStatementsRun, kBothEngines, EngineName());

}  // namespace
