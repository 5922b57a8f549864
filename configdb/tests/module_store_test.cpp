// Modules: the SMS centre number's stored form, the module's own rule lists with their order
// numbers, the picker's list, and a failed save leaving the module as it was.
#include <gtest/gtest.h>

#include "configdb/device_store.h"
#include "configdb/module_store.h"
#include "configdb/tests/bad_input_texts.h"
#include "testsupport/config_test_database.h"

namespace {

// Stored as the device's class and expected back as the module's device_class_id.
constexpr const char* kClassId = "{5D2E8F10-3C4B-4A61-9E7D-0B1C2D3E4F50}";

class ModuleStoreTest : public SetupDatabaseTest {
 protected:
  void SetUp() override {
    SetupDatabaseTest::SetUp();
    // A fatal failure in the base setup leaves no database, so no device is added.
    if (HasFatalFailure()) return;
    // A new device with two positions; its module with NUM 1 becomes the module under test.
    device_id_ = AddDevice("Modem A", 2, true);
    module_id_ = FirstModule(device_id_);
  }

  int AddDevice(const std::string& name, int positions, bool enabled) {
    DeviceRecord device{name, enabled, kClassId, "COM3", NewDevicePositions(positions)};
    int id = 0;
    DbError error;
    EXPECT_EQ(CreateDevice(Db(), device, {}, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  // Modules belong to a device through THREAD_ID, which holds the device ID, as the first test
  // checks against device_id_.
  int FirstModule(int thread_id) {
    SqlQuery query(Db(), "SELECT ID FROM SMS_MODULES WHERE THREAD_ID=:pID AND NUM=1");
    query.BindInt(":pID", thread_id);
    DbError error;
    EXPECT_TRUE(query.Exec(&error) && query.Next()) << DatabaseErrorText(error);
    return query.Int("ID");
  }

  // Inserts the rule with plain SQL rather than through the rule store, then finds its ID by name,
  // so names must be unique within a test.
  int AddSendRule(const std::string& name, const std::string& prefix) {
    SqlQuery insert(Db(), "INSERT INTO SMS_SEND_RULES (NAME,PREFIX,ENABLED)"
                          " VALUES (:pName,:pPrefix,1)");
    insert.BindText(":pName", name).BindText(":pPrefix", prefix);
    DbError error;
    EXPECT_TRUE(insert.Exec(&error)) << DatabaseErrorText(error);
    SqlQuery id(Db(), "SELECT ID FROM SMS_SEND_RULES WHERE NAME=:pName");
    id.BindText(":pName", name);
    EXPECT_TRUE(id.Exec(&error) && id.Next());
    return id.Int("ID");
  }

  std::string StoredPhone() {
    SqlQuery query(Db(), "SELECT SMSC_PHONE FROM SMS_MODULES WHERE ID=:pID");
    query.BindInt(":pID", module_id_);
    DbError error;
    EXPECT_TRUE(query.Exec(&error) && query.Next()) << DatabaseErrorText(error);
    // "<NULL>" keeps a NULL column apart from an empty or blank string.
    return query.IsNull("SMSC_PHONE") ? "<NULL>" : query.Text("SMSC_PHONE");
  }

  // The rule IDs of the module's links in `direction`, by order number, with those numbers.
  std::vector<std::pair<int, int>> ModuleLinks(int direction) {
    // Ordering by ORDER_NUM gives the links in the module's list order.
    SqlQuery query(Db(), "SELECT RULE_ID, ORDER_NUM FROM SMS_MODULES_RULES WHERE MODULE_ID=:pID"
                         " AND DIRECTION=:pDirection ORDER BY ORDER_NUM");
    query.BindInt(":pID", module_id_).BindInt(":pDirection", direction);
    DbError error;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    std::vector<std::pair<int, int>> links;
    while (query.Next()) links.emplace_back(query.Int("RULE_ID"), query.Int("ORDER_NUM"));
    return links;
  }

  ModuleRecord Load() {
    ModuleRecord module;
    DbError error;
    EXPECT_TRUE(LoadModule(Db(), module_id_, &module, &error)) << DatabaseErrorText(error);
    return module;
  }

  int device_id_ = 0;
  int module_id_ = 0;
};

TEST_P(ModuleStoreTest, LoadsTheModuleWithItsDeviceAndDefaultRules) {
  const ModuleRecord module = Load();
  EXPECT_EQ(module.thread_id, device_id_);
  // A new module is named after its number and is linked to rule 1 in both directions.
  EXPECT_EQ(module.name, "Модуль 1");
  EXPECT_EQ(module.num, 1);
  EXPECT_TRUE(module.enabled);
  EXPECT_EQ(module.smsc_phone, "");  // a new module has NULL
  EXPECT_EQ(module.device_name, "Modem A");
  EXPECT_EQ(module.device_class_id, kClassId);
  ASSERT_EQ(module.send_rules.size(), 1u);
  EXPECT_EQ(module.send_rules[0].id, 1);
  ASSERT_EQ(module.recv_rules.size(), 1u);
  EXPECT_EQ(module.recv_rules[0].id, 1);
}

TEST_P(ModuleStoreTest, SmsCentreNumberIsStoredWithOneBlankAndReadTrimmed) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* read;
  };
  // The stored form is the trimmed number followed by one blank. "" and "   " both become " ", and
  // " +79001234567 " becomes "+79001234567 ". Reading trims the blank off again.
  for (const Case& test : {Case{"", " ", ""}, Case{"   ", " ", ""},
                           Case{" +79001234567 ", "+79001234567 ", "+79001234567"}}) {
    ModuleRecord module = Load();
    module.smsc_phone = test.typed;
    DbError error;
    ASSERT_TRUE(SaveModule(Db(), module_id_, module, &error)) << DatabaseErrorText(error);
    EXPECT_EQ(StoredPhone(), test.stored) << test.typed;
    EXPECT_EQ(Load().smsc_phone, test.read) << test.typed;
  }
  // A module whose number field is hidden writes back what it read: NULL becomes one blank.
  DbError error;
  // The update has no WHERE clause, so every module's number is reset, including the one under
  // test.
  ASSERT_TRUE(SqlQuery(Db(), "UPDATE SMS_MODULES SET SMSC_PHONE=NULL").Exec(&error));
  // NULL loads as "", and "" is written as " ".
  ASSERT_TRUE(SaveModule(Db(), module_id_, Load(), &error)) << DatabaseErrorText(error);
  EXPECT_EQ(StoredPhone(), " ");
}

TEST_P(ModuleStoreTest, SaveWritesTrimmedNameAndRuleListsInListOrder) {
  const int second = AddSendRule("Second", "+7");
  const int third = AddSendRule("Third", "+3");
  ModuleRecord module = Load();
  module.name = "  SIM «Мегафон» ";
  module.enabled = false;
  // List order sets ORDER_NUM: third gets 0, rule 1 gets 1, second gets 2.
  module.send_rules = {{third, "", "", true}, {1, "", "", true}, {second, "", "", true}};
  // An empty receive list must remove the default rule 1 link in direction 1.
  module.recv_rules.clear();
  DbError error;
  ASSERT_TRUE(SaveModule(Db(), module_id_, module, &error)) << DatabaseErrorText(error);

  EXPECT_EQ(ModuleLinks(0), (std::vector<std::pair<int, int>>{{third, 0}, {1, 1}, {second, 2}}));
  EXPECT_TRUE(ModuleLinks(1).empty());
  const ModuleRecord saved = Load();
  EXPECT_EQ(saved.name, "SIM «Мегафон»");
  EXPECT_FALSE(saved.enabled);
  EXPECT_EQ(saved.send_rules.size(), 3u);
  // The other position's and other modules' links are untouched (none were made here).
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_MODULES_RULES"), 3);
}

TEST_P(ModuleStoreTest, AwkwardNamesRoundTrip) {
  // Each text that fits must load back exactly as it was saved.
  for (const std::string& text : BadInputTexts()) {
    if (text.size() > 100) continue;  // longer than the column; see the next test
    ModuleRecord module = Load();
    module.name = text;
    DbError error;
    ASSERT_TRUE(SaveModule(Db(), module_id_, module, &error)) << DatabaseErrorText(error);
    EXPECT_EQ(Load().name, text);
  }
}

TEST_P(ModuleStoreTest, FailedSaveGivesTheReportAndChangesNothing) {
  ModuleRecord before = Load();
  // The unary + turns each captureless lambda into a function pointer, so both share one type in
  // the initializer list. One makes the name 200 characters long, the other makes the number 60
  // characters long.
  for (auto change : {+[](ModuleRecord& m) { m.name = std::string(200, 'M'); },
                      +[](ModuleRecord& m) { m.smsc_phone = std::string(60, '7'); }}) {
    ModuleRecord module = before;
    change(module);
    // The cleared rules and the disabled switch are also changes, so a partial write would show in
    // the checks below.
    module.send_rules.clear();
    module.enabled = false;
    DbError error;
    EXPECT_FALSE(SaveModule(Db(), module_id_, module, &error));
    EXPECT_FALSE(error.provider_errors.empty());
    const ModuleRecord after = Load();
    EXPECT_EQ(after.name, before.name);
    EXPECT_TRUE(after.enabled);
    EXPECT_EQ(after.send_rules.size(), 1u);
  }
}

TEST_P(ModuleStoreTest, FailureInTheRuleListsRollsBackTheModuleRowToo) {
  const int second = AddSendRule("Second", "+7");
  DbError error;
  // A link table that refuses a third entry: the row and the first links are written first.
  for (const char* statement :
       {"DROP TABLE SMS_MODULES_RULES",
        "CREATE TABLE SMS_MODULES_RULES (RULE_ID INTEGER, MODULE_ID INTEGER, DIRECTION INTEGER,"
        " ORDER_NUM INTEGER CHECK (ORDER_NUM < 2))"}) {
    ASSERT_TRUE(SqlQuery(Db(), statement).Exec(&error)) << DatabaseErrorText(error);
  }
  // The module starts with one link, to rule 1 at position 0 in direction 0.
  SqlQuery link(Db(), "INSERT INTO SMS_MODULES_RULES VALUES (1, :pID, 0, 0)");
  ASSERT_TRUE(link.BindInt(":pID", module_id_).Exec(&error)) << DatabaseErrorText(error);
  ModuleRecord module = Load();
  module.name = "Renamed";
  // The third entry lands at ORDER_NUM 2 and breaks the CHECK, after the module row and two links
  // were already written.
  module.send_rules = {{second, "", "", true}, {1, "", "", true}, {second, "", "", true}};
  EXPECT_FALSE(SaveModule(Db(), module_id_, module, &error));
  EXPECT_FALSE(error.provider_errors.empty());
  EXPECT_EQ(Load().name, "Модуль 1");
  // The old link is back, so the removal of the old links was undone along with the module row.
  EXPECT_EQ(ModuleLinks(0), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_P(ModuleStoreTest, PickerListsUsableModulesOfEveryDeviceByNumber) {
  // A disabled device with three positions; position index 2 is module number 3 once it is marked
  // in use.
  const int second = AddDevice("Modem B", 3, false);
  DeviceRecord device;
  DbError error;
  ASSERT_TRUE(LoadDevice(Db(), second, &device, &error));
  device.positions[2].in_use = true;
  ASSERT_EQ(UpdateDevice(Db(), second, device, &error), SaveResult::kSaved);

  std::vector<RuleModule> modules;
  ASSERT_TRUE(LoadUsableModules(Db(), &modules, &error)) << DatabaseErrorText(error);
  // The picker sorts modules of all devices by number. A disabled device still contributes a
  // module, which then carries device_enabled false.
  ASSERT_EQ(modules.size(), 3u);
  EXPECT_EQ(modules[0].num, 1);
  EXPECT_EQ(modules[1].num, 1);
  EXPECT_EQ(modules[2].num, 3);
  EXPECT_EQ(modules[2].device_name, "Modem B");
  EXPECT_FALSE(modules[2].device_enabled);
  EXPECT_TRUE(modules[2].enabled);
}

INSTANTIATE_TEST_SUITE_P(Engines, ModuleStoreTest, kBothEngines, EngineName());

}  // namespace
