// Devices: creation as one group of rows, the default rules' order numbers, renaming and
// switching positions, the clash test, deletion, and rollback of every failed save.
#include <gtest/gtest.h>

#include "configdb/device_store.h"
#include "configdb/rule_store.h"
#include "configdb/tests/bad_input_texts.h"
#include "testsupport/config_test_database.h"
#include "configdb/thread_parameters.h"

namespace {

constexpr const char* kClassId = "{5D2E8F10-3C4B-4A61-9E7D-0B1C2D3E4F50}";

// A defaulted == lets whole vectors of rows be compared in one EXPECT_EQ.
struct ModuleRow {
  int id;
  int num;
  std::string name;
  bool enabled;
  bool blank;
  bool operator==(const ModuleRow&) const = default;
};

// Direction 0 is the send rule and 1 the receive rule, as the DefaultRuleChoice tests below show.
struct RuleLink {
  int rule_id;
  int module_id;
  int direction;
  int order_num;
  bool operator==(const RuleLink&) const = default;
};

class DeviceStoreTest : public SetupDatabaseTest {
 protected:
  // As the tests below show, the new positions leave only the first in use and the rest blank.
  DeviceRecord NewDevice(std::string name, int module_count) {
    DeviceRecord device;
    device.name = std::move(name);
    device.class_id = kClassId;
    device.parameters = "COM3;115200";
    device.positions = NewDevicePositions(module_count);
    return device;
  }

  int Create(const DeviceRecord& device, DefaultRuleChoice rules = {}) {
    int id = 0;
    DbError error;
    EXPECT_EQ(CreateDevice(Db(), device, rules, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  // Rows are sorted by NUM, so index k is position k + 1.
  std::vector<ModuleRow> Modules(int thread_id) {
    SqlQuery query(Db(), "SELECT ID, NUM, NAME, ENABLED, BLANK FROM SMS_MODULES"
                         " WHERE THREAD_ID=:pID ORDER BY NUM");
    query.BindInt(":pID", thread_id);
    DbError error;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    std::vector<ModuleRow> rows;
    while (query.Next()) {
      rows.push_back({query.Int("ID"), query.Int("NUM"), query.Text("NAME"),
                      query.Bool("ENABLED"), query.Bool("BLANK")});
    }
    return rows;
  }

  // The fixed sort makes the result comparable across engines regardless of insertion order.
  std::vector<RuleLink> Links() {
    SqlQuery query(Db(), "SELECT RULE_ID, MODULE_ID, DIRECTION, ORDER_NUM FROM SMS_MODULES_RULES"
                         " ORDER BY DIRECTION, MODULE_ID, RULE_ID");
    DbError error;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    std::vector<RuleLink> links;
    while (query.Next()) {
      links.push_back({query.Int("RULE_ID"), query.Int("MODULE_ID"), query.Int("DIRECTION"),
                       query.Int("ORDER_NUM")});
    }
    return links;
  }

  // Row counts of every table a device writes, to show that a failed save left nothing.
  std::vector<long long> Footprint() {
    return {Count("SELECT COUNT(*) AS N FROM THREADS"),
            Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS"),
            Count("SELECT COUNT(*) AS N FROM SMS_MODULES"),
            Count("SELECT COUNT(*) AS N FROM SMS_MODULES_RULES")};
  }

  std::string Parameter(int thread_id, std::string_view name) {
    std::string value;
    DbError error;
    EXPECT_TRUE(GetThreadParameterText(Db(), thread_id, name, &value, &error));
    return value;
  }
};

TEST_P(DeviceStoreTest, NewDeviceIsOneThreadThreeParametersAndARowPerPosition) {
  const int id = Create(NewDevice("  Modem A  ", 3));
  EXPECT_EQ(id, 15);  // the largest thread ID of the reserved rows is 14

  SqlQuery thread(Db(), "SELECT TYPE_ID, NAME, PARENT_ID, THREAD_NO, TH_ENABLED, SETUP_ID"
                        " FROM THREADS WHERE ID=15");
  DbError error;
  ASSERT_TRUE(thread.Exec(&error) && thread.Next()) << DatabaseErrorText(error);
  EXPECT_EQ(thread.Int("TYPE_ID"), 5);
  EXPECT_EQ(thread.Text("NAME"), "  Modem A  ");  // as typed
  EXPECT_EQ(thread.Int("PARENT_ID"), 3);
  EXPECT_EQ(thread.Int("THREAD_NO"), 13);
  EXPECT_EQ(thread.Int("TH_ENABLED"), 1);
  EXPECT_EQ(thread.Int("SETUP_ID"), 1);

  // The DeviceName parameter is stored trimmed, while THREADS.NAME keeps the name as typed.
  EXPECT_EQ(Parameter(id, "DeviceName"), "Modem A");
  EXPECT_EQ(Parameter(id, "DeviceCLSID"), kClassId);
  EXPECT_EQ(Parameter(id, "DeviceParameters"), "COM3;115200");
  // All three parameter rows carry the same type ID as the thread row.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS WHERE THREAD_ID=15 AND TYPE_ID=5"), 3);

  const std::vector<ModuleRow> modules = Modules(id);
  ASSERT_EQ(modules.size(), 3u);
  // Positions are numbered from 1, and every position after the first is marked blank.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(modules[k].num, k + 1);
    EXPECT_EQ(modules[k].name, "Модуль " + std::to_string(k + 1));
    EXPECT_TRUE(modules[k].enabled);
    EXPECT_EQ(modules[k].blank, k != 0);
  }
  // Only the usable module enters the default rules: count already there (0) plus its ID.
  const int first = modules[0].id;
  EXPECT_EQ(Links(), (std::vector<RuleLink>{{1, first, 0, first}, {1, first, 1, first}}));
}

// A's module enters the receive rule when it has 0 links, giving 0 + module_a. B's usable module
// enters when it has 1 link, giving 1 + module_b. C, with both rules off, adds no link at all.
TEST_P(DeviceStoreTest, DefaultRuleOrderNumbersHaveGapsUntilTheRuleIsSaved) {
  const int a = Create(NewDevice("A", 1), {.receive = true, .send = false});
  const int b = Create(NewDevice("B", 2), {.receive = true, .send = false});
  const int c = Create(NewDevice("C", 1), {.receive = false, .send = false});
  const int module_a = Modules(a)[0].id;
  const int module_b = Modules(b)[0].id;
  // A device with no default rules still gets its module row.
  EXPECT_TRUE(Modules(c).size() == 1u);
  EXPECT_EQ(Links(), (std::vector<RuleLink>{{1, module_a, 1, module_a},
                                            {1, module_b, 1, 1 + module_b}}));

  RecvRuleRecord rule;
  DbError error;
  ASSERT_TRUE(LoadRecvRule(Db(), 1, &rule, &error)) << DatabaseErrorText(error);
  int saved_id = 0;
  // The rule is saved unchanged, yet the save renumbers its module links as 0 and 1 in their
  // order.
  ASSERT_EQ(SaveRecvRule(Db(), 1, rule, &saved_id, &error), SaveResult::kSaved)
      << DatabaseErrorText(error);
  EXPECT_EQ(Links(), (std::vector<RuleLink>{{1, module_a, 1, 0}, {1, module_b, 1, 1}}));
}

TEST_P(DeviceStoreTest, LoadsWhatWasCreatedAndTheTreeShowsUsableModulesOnly) {
  const int id = Create(NewDevice("Modem A", 3));
  DeviceRecord loaded;
  DbError error;
  ASSERT_TRUE(LoadDevice(Db(), id, &loaded, &error)) << DatabaseErrorText(error);
  EXPECT_EQ(loaded.name, "Modem A");
  EXPECT_TRUE(loaded.enabled);
  EXPECT_EQ(loaded.class_id, kClassId);
  EXPECT_EQ(loaded.parameters, "COM3;115200");
  ASSERT_EQ(loaded.positions.size(), 3u);
  EXPECT_TRUE(loaded.positions[0].in_use);
  // The third position comes back unused, but its number 3 is kept.
  EXPECT_FALSE(loaded.positions[2].in_use);
  EXPECT_EQ(loaded.positions[2].num, 3);

  DeviceRecord second = NewDevice("Modem B", 2);
  second.enabled = false;
  // Both of second's positions are in use, so the tree shows two modules for it but only one for
  // the first device.
  second.positions[1].in_use = true;
  const int second_id = Create(second);
  std::vector<DeviceTreeNode> tree;
  ASSERT_TRUE(LoadDeviceTree(Db(), &tree, &error)) << DatabaseErrorText(error);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].id, id);
  EXPECT_EQ(tree[0].modules.size(), 1u);
  EXPECT_EQ(tree[1].id, second_id);
  EXPECT_FALSE(tree[1].enabled);
  ASSERT_EQ(tree[1].modules.size(), 2u);
  EXPECT_EQ(tree[1].modules[1].name, "Модуль 2");
  EXPECT_EQ(tree[1].modules[1].num, 2);

  // An ID with no row makes the load return false.
  EXPECT_FALSE(LoadDevice(Db(), 999, &loaded, &error));
}

TEST_P(DeviceStoreTest, UpdateRenamesSwitchesAndMarksPositionsButKeepsLinks) {
  const int id = Create(NewDevice("Modem A", 2));
  DeviceRecord device;
  DbError error;
  ASSERT_TRUE(LoadDevice(Db(), id, &device, &error));
  const auto links_before = Links();
  device.name = "Modem Z ";
  device.enabled = false;
  device.parameters = "COM4";
  device.class_id = "{00000000-0000-0000-0000-000000000000}";
  // The two positions swap their use; their module rows and links stay where they are.
  device.positions[0].in_use = false;
  device.positions[1].in_use = true;
  ASSERT_EQ(UpdateDevice(Db(), id, device, &error), SaveResult::kSaved)
      << DatabaseErrorText(error);

  DeviceRecord saved;
  ASSERT_TRUE(LoadDevice(Db(), id, &saved, &error));
  EXPECT_EQ(saved.name, "Modem Z");
  EXPECT_FALSE(saved.enabled);
  EXPECT_EQ(saved.parameters, "COM4");
  EXPECT_EQ(saved.class_id, kClassId);  // a saved device keeps its class
  EXPECT_FALSE(saved.positions[0].in_use);
  EXPECT_TRUE(saved.positions[1].in_use);
  EXPECT_EQ(Parameter(id, "DeviceName"), "Modem Z");
  EXPECT_EQ(Links(), links_before);  // the unused module's links stay

  std::vector<DeviceTreeModule> modules;
  // LoadDeviceModules lists only usable modules, which after the swap is position 2.
  ASSERT_TRUE(LoadDeviceModules(Db(), id, &modules, &error));
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules[0].num, 2);
}

TEST_P(DeviceStoreTest, NameOfAnyOtherThreadIsRefusedAndNothingIsWritten) {
  const int id = Create(NewDevice("Modem A", 1));
  const auto before = Footprint();
  DbError error;
  int new_id = 0;
  // The first two names belong to threads already present before the test, the second with extra
  // blanks, so names are compared trimmed across all threads.
  for (const char* name : {"SMS messages", "  Schedule ", "Modem A"}) {
    EXPECT_EQ(CreateDevice(Db(), NewDevice(name, 2), {}, &new_id, &error), SaveResult::kClash)
        << name;
    EXPECT_EQ(DatabaseErrorReport(error), std::vector<std::string>{std::string(kDeviceClashText)});
  }
  // No refused create fills in the out ID.
  EXPECT_EQ(new_id, 0);

  DeviceRecord device;
  ASSERT_TRUE(LoadDevice(Db(), id, &device, &error));
  // This is the name of another thread that is already present before the test.
  device.name = "Statistics and reports";
  EXPECT_EQ(UpdateDevice(Db(), id, device, &error), SaveResult::kClash);
  device.name = " Modem A";  // its own name is no clash
  EXPECT_EQ(UpdateDevice(Db(), id, device, &error), SaveResult::kSaved)
      << DatabaseErrorText(error);
  // The accepted update rewrote existing rows only, so the row counts of all four tables are
  // unchanged.
  EXPECT_EQ(Footprint(), before);
}

TEST_P(DeviceStoreTest, DeleteRemovesTheDeviceAndEverythingOfItOnly) {
  const int doomed = Create(NewDevice("Doomed", 2));
  const int kept = Create(NewDevice("Kept", 2));
  const int kept_module = Modules(kept)[0].id;
  DbError error;
  ASSERT_TRUE(DeleteDevice(Db(), doomed, &error)) << DatabaseErrorText(error);

  // The thread row and the parameters of the deleted device are gone.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM THREADS WHERE ID=" + std::to_string(doomed)), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS WHERE THREAD_ID=" +
                  std::to_string(doomed)), 0);
  EXPECT_TRUE(Modules(doomed).empty());
  // Its order numbers were given while the doomed module was in both default rules.
  EXPECT_EQ(Links(), (std::vector<RuleLink>{{1, kept_module, 0, 1 + kept_module},
                                            {1, kept_module, 1, 1 + kept_module}}));
  EXPECT_EQ(Modules(kept).size(), 2u);
  // Three rows remain: the kept device's parameters, after the deleted device's three were
  // removed.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS"), 3);
  // Deleting a device removes its links but never the default send rule itself.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_SEND_RULES WHERE ID=1"), 1);
}

TEST_P(DeviceStoreTest, AwkwardNamesAndConfigurationStringsRoundTrip) {
  int serial = 0;
  for (const std::string& text : BadInputTexts()) {
    SCOPED_TRACE(text.substr(0, 40));
    // A name longer than its column would fail; the long text goes into the parameters only.
    DeviceRecord device =
        NewDevice(text.size() > 100 ? "Long " + std::to_string(++serial) : text, 1);
    device.parameters = text;
    const int id = Create(device);
    DeviceRecord loaded;
    DbError error;
    ASSERT_TRUE(LoadDevice(Db(), id, &loaded, &error)) << DatabaseErrorText(error);
    EXPECT_EQ(loaded.name, device.name);
    // EXPECT_TRUE keeps a failure message from printing the 10,000-character text.
    EXPECT_TRUE(loaded.parameters == text);
  }
}

TEST_P(DeviceStoreTest, TooLongNameGivesTheReportAndLeavesNothing) {
  const int id = Create(NewDevice("Modem A", 1));
  const auto before = Footprint();
  // At 200 characters, this exceeds the name column on both create and update.
  const std::string too_long(200, 'N');
  DbError error;
  int new_id = 0;
  EXPECT_EQ(CreateDevice(Db(), NewDevice(too_long, 2), {}, &new_id, &error),
            SaveResult::kFailed);
  // The first box of the report carries the engine's message.
  EXPECT_FALSE(DatabaseErrorReport(error).front().empty());
  EXPECT_FALSE(error.provider_errors.empty());

  DeviceRecord device;
  ASSERT_TRUE(LoadDevice(Db(), id, &device, &error));
  device.name = too_long;
  EXPECT_EQ(UpdateDevice(Db(), id, device, &error), SaveResult::kFailed);
  EXPECT_FALSE(error.provider_errors.empty());
  EXPECT_EQ(Footprint(), before);
  // The failed update also left the DeviceName parameter unchanged, so the parameter write was
  // rolled back as well.
  EXPECT_EQ(Parameter(id, "DeviceName"), "Modem A");
}

TEST_P(DeviceStoreTest, FailureAfterEarlierWritesRollsTheWholeDeviceBack) {
  const auto before = Footprint();
  DbError error;
  // The default rules are written last; when they refuse every row, all before must go too.
  ASSERT_TRUE(SqlQuery(Db(), "DROP TABLE SMS_MODULES_RULES").Exec(&error))
      << DatabaseErrorText(error);
  // Every order number the create writes is 0 or more, so the check refuses all of them.
  ASSERT_TRUE(SqlQuery(Db(), "CREATE TABLE SMS_MODULES_RULES (RULE_ID INTEGER, MODULE_ID INTEGER,"
                             " DIRECTION INTEGER, ORDER_NUM INTEGER CHECK (ORDER_NUM < 0))")
                  .Exec(&error))
      << DatabaseErrorText(error);
  int new_id = 0;
  EXPECT_EQ(CreateDevice(Db(), NewDevice("Modem A", 2), {}, &new_id, &error),
            SaveResult::kFailed);
  EXPECT_FALSE(DatabaseErrorReport(error).front().empty());
  // The thread, parameter and module rows, written before the links, all disappear with the
  // rollback.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM THREADS"), before[0]);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS"), before[1]);
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM SMS_MODULES"), before[2]);
}

// Every test here runs once for each engine in kBothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, DeviceStoreTest, kBothEngines, EngineName());

}  // namespace
