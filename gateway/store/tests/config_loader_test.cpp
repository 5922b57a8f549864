// The configuration snapshot read from a database the configuration utility's stores
// filled, on both engines.
#include "gateway/store/config_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <variant>

#include "db/config_schema.h"
#include "configdb/action_store.h"
#include "configdb/device_store.h"
#include "configdb/rule_store.h"
#include "configdb/service_store.h"
#include "configdb/task_store.h"
#include "testsupport/config_test_database.h"
#include "testsupport/config_store_support.h"
#include "configdb/thread_parameters.h"
#include "configdb/user_store.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// This class id is stored on every test device and action, and loaded records are compared against
// it unchanged.
constexpr const char* kAgentClass = "{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}";
// Thread IDs the service settings are saved under. The parameters test expects the loader to read
// its values from these rows.
constexpr int kMessagesThread = 7;
constexpr int kClientsThread = 8;
constexpr int kScheduleThread = 9;
constexpr double kStart = 45365.0 + 9.5 / 24;  // 14 March 2024, 09:30

// A fixture run once per engine through TEST_P. Its helpers check with EXPECT, so a failed save
// reports an error and returns id 0 instead of ending the test.
class GatewayConfigTest : public SetupDatabaseTest {
 protected:
  // If loading fails, the EXPECT records it and the test goes on with a default-constructed
  // config, whose checks then fail as well.
  GatewayConfig Load() {
    GatewayConfig config;
    DbError error;
    EXPECT_TRUE(LoadGatewayConfig(Db(), &config, &error)) << DatabaseErrorText(error);
    return config;
  }

  // The name is embedded in the parameters, so each device's stored parameters are distinct and
  // can be checked after loading.
  int NewDevice(const char* name, bool enabled, std::vector<ModulePosition> positions) {
    DeviceRecord device;
    device.name = name;
    device.enabled = enabled;
    device.class_id = kAgentClass;
    device.parameters = std::string("<SMSAGENT port=\"") + name + "\"/>";
    device.positions = std::move(positions);
    int id = 0;
    DbError error;
    EXPECT_EQ(CreateDevice(Db(), device, {}, &id, &error), SaveResult::kSaved)
        << DatabaseErrorText(error);
    return id;
  }

  // Calls any store save function with 0 in its second argument and returns the id it reports.
  template <typename Record, typename Save>
  int SaveNew(const Record& record, Save save) {
    int id = 0;
    DbError error;
    EXPECT_EQ(save(Db(), 0, record, &id, &error), SaveResult::kSaved) << DatabaseErrorText(error);
    return id;
  }

  // An ASSERT in a void helper ends only this helper, not the calling test. The test continues
  // after a failed commit.
  void Commit(const std::function<bool(DbError*)>& work) {
    DbError error;
    ASSERT_TRUE(Db().InTransaction(work, &error)) << DatabaseErrorText(error);
  }
};

// A fresh database holds one send rule and one receive rule, both matching "*", plus the
// administrator user and no devices, actions or tasks.
TEST_P(GatewayConfigTest, AFreshDatabaseGivesTheReservedRowsAndTheDefaults) {
  const GatewayConfig config = Load();
  EXPECT_THAT(config.devices, IsEmpty());
  ASSERT_EQ(config.send_rules.size(), 1u);
  EXPECT_EQ(config.send_rules[0].id, 1);
  EXPECT_EQ(config.send_rules[0].prefix, "*");
  EXPECT_TRUE(config.send_rules[0].enabled);
  ASSERT_EQ(config.recv_rules.size(), 1u);
  EXPECT_EQ(config.recv_rules[0].prefix, "*");
  EXPECT_EQ(config.recv_rules[0].body, "*");
  ASSERT_EQ(config.users.size(), 1u);
  EXPECT_EQ(config.users[0].name, kAdministratorName);
  EXPECT_EQ(config.users[0].password, kTestAdminPassword);
  EXPECT_THAT(config.actions, IsEmpty());
  EXPECT_THAT(config.tasks, IsEmpty());

  EXPECT_TRUE(config.ServiceEnabled(reserved_thread::kMessagesServiceType));
  EXPECT_TRUE(config.ServiceEnabled(reserved_thread::kClientServiceType));
  EXPECT_TRUE(config.ServiceEnabled(reserved_thread::kScheduleServiceType));
  // Only the three service types above count as enabled by default. kLastServiceType and an
  // unknown type such as 99 do not.
  EXPECT_FALSE(config.ServiceEnabled(reserved_thread::kLastServiceType));
  EXPECT_FALSE(config.ServiceEnabled(99));

  const ServiceParameters& p = config.parameters;
  // A default-constructed ServiceParameters is the reference, so the test follows whatever
  // defaults the type defines.
  const ServiceParameters defaults;
  // Comparing the values as tuples reports every differing field in one failure message.
  EXPECT_EQ(std::tuple(p.log_level, p.tcpip_port, p.send_max_part_msg, p.send_from_db,
                       p.send_from_db_time, p.send_timeout, p.save_time, p.save_del_unreaded,
                       p.recv_concat_timeout, p.send_msg_max_time),
            std::tuple(defaults.log_level, defaults.tcpip_port, defaults.send_max_part_msg,
                       defaults.send_from_db, defaults.send_from_db_time, defaults.send_timeout,
                       defaults.save_time, defaults.save_del_unreaded,
                       defaults.recv_concat_timeout, defaults.send_msg_max_time));
}

TEST_P(GatewayConfigTest, DevicesCarryTheirAgentAndUsableModules) {
  // The position saved with false as its last value is the one the loader leaves out. Spare is the
  // only disabled device.
  const int modem = NewDevice("Modem", true, {{0, 1, true}, {0, 2, false}, {0, 3, true}});
  const int spare = NewDevice("Spare", false, {{0, 1, true}});
  // Switch module 3 of the modem off.
  ExecOrFail(Db(), "UPDATE SMS_MODULES SET ENABLED=0 WHERE THREAD_ID=:pID AND NUM=3",
             {{":pID", modem}});

  const GatewayConfig config = Load();
  const DeviceConfig* device = config.FindDevice(modem);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name, "Modem");
  EXPECT_TRUE(device->enabled);
  EXPECT_EQ(device->class_id, kAgentClass);
  EXPECT_EQ(device->parameters, "<SMSAGENT port=\"Modem\"/>");
  ASSERT_EQ(device->modules.size(), 2u);  // the blank position 2 is left out
  EXPECT_EQ(device->modules[0].num, 1);
  EXPECT_TRUE(device->modules[0].enabled);
  EXPECT_EQ(device->modules[1].num, 3);
  EXPECT_FALSE(device->modules[1].enabled);

  ASSERT_NE(config.FindDevice(spare), nullptr);
  EXPECT_FALSE(config.FindDevice(spare)->enabled);
  // EnabledDevices leaves out Spare, and FindDevice returns nullptr for an id no device has.
  const auto enabled = config.EnabledDevices();
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(enabled[0]->thread_id, modem);
  EXPECT_EQ(config.FindDevice(12345), nullptr);
}

TEST_P(GatewayConfigTest, RulesCarryTheirLinksInListOrder) {
  const int modem = NewDevice("Modem", true, {{0, 1, true}, {0, 2, true}, {0, 3, true}});
  // Rules link to module rows, so the module IDs are read back from the database rather than taken
  // from positions.
  std::vector<DeviceTreeModule> modules;
  DbError error;
  ASSERT_TRUE(LoadDeviceModules(Db(), modem, &modules, &error));
  ASSERT_EQ(modules.size(), 3u);
  UserRecord alice;
  alice.name = "alice";
  alice.password = "secret";
  alice.enabled = false;
  const int alice_id = SaveNew(alice, SaveUser);
  ActionRecord action;
  action.name = "Reply";
  action.class_id = kAgentClass;
  action.config = "<SMSACTION prefix=\"re: \"/>";
  action.exec_time = 3;
  const int action_id = SaveNew(action, SaveAction);

  SendRuleRecord send;
  send.name = "Moscow";
  send.prefix = "+7916";
  // Modules and users are linked out of ID order to show that the loader keeps list order, not ID
  // order.
  send.lists.modules = Linked<RuleModule>({modules[2].id, modules[0].id});
  send.lists.users = Linked<UserEntry>({alice_id, 1});
  send.lists.actions = Linked<ActionEntry>({action_id});
  const int send_id = SaveNew(send, SaveSendRule);
  RecvRuleRecord recv;
  recv.name = "Stop words";
  recv.prefix = "+7";
  recv.body = "STOP";
  recv.enabled = false;
  recv.lists.modules = Linked<RuleModule>({modules[1].id});
  recv.lists.users = Linked<UserEntry>({1, alice_id});
  const int recv_id = SaveNew(recv, SaveRecvRule);

  const GatewayConfig config = Load();
  ASSERT_EQ(config.send_rules.size(), 2u);
  // Index 1 is used because the reserved rule from the fresh database stays at index 0.
  const RuleConfig& send_rule = config.send_rules[1];
  EXPECT_EQ(send_rule.id, send_id);
  EXPECT_EQ(send_rule.name, "Moscow");
  EXPECT_EQ(send_rule.prefix, "+7916");
  EXPECT_TRUE(send_rule.enabled);
  EXPECT_THAT(send_rule.module_ids, ElementsAre(modules[2].id, modules[0].id));
  EXPECT_THAT(send_rule.user_ids, ElementsAre(alice_id, 1));
  EXPECT_THAT(send_rule.action_ids, ElementsAre(action_id));
  ASSERT_EQ(config.recv_rules.size(), 2u);
  const RuleConfig& recv_rule = config.recv_rules[1];
  EXPECT_EQ(recv_rule.id, recv_id);
  EXPECT_EQ(recv_rule.body, "STOP");
  EXPECT_FALSE(recv_rule.enabled);
  EXPECT_THAT(recv_rule.module_ids, ElementsAre(modules[1].id));
  EXPECT_THAT(recv_rule.user_ids, ElementsAre(1, alice_id));
  EXPECT_THAT(recv_rule.action_ids, IsEmpty());

  const UserConfig* user = config.FindUser(alice_id);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->name, "alice");
  EXPECT_EQ(user->password, "secret");
  EXPECT_FALSE(user->enabled);
  const ActionConfig* loaded = config.FindAction(action_id);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name, "Reply");
  EXPECT_EQ(loaded->class_id, kAgentClass);
  EXPECT_EQ(loaded->config, "<SMSACTION prefix=\"re: \"/>");
  // The record never set enabled, so true here is the record's default as the loader read it back.
  EXPECT_TRUE(loaded->enabled);
  EXPECT_EQ(loaded->exec_time_minutes, 3);
  EXPECT_EQ(config.FindAction(action_id + 1), nullptr);
}

TEST_P(GatewayConfigTest, TasksCarryTheirScheduleAndActions) {
  ActionRecord action;
  action.name = "Report";
  action.class_id = kAgentClass;
  const int action_id = SaveNew(action, SaveAction);
  TaskRecord weekly;
  weekly.name = "Weekly";
  weekly.type = TaskType::kWeekDays;
  weekly.date_start = kStart;
  weekly.task_time = 0.375;  // 09:00
  // This value is stored and read back unchanged.
  weekly.week_days = 21;
  weekly.actions = Linked<ActionEntry>({action_id});
  const int weekly_id = SaveNew(weekly, SaveTask);
  TaskRecord monthly;
  monthly.name = "Monthly";
  monthly.type = TaskType::kMonthly;
  monthly.date_start = kStart;
  monthly.date_stop = kStart + 30;
  monthly.month_day = 31;
  monthly.enabled = false;
  const int monthly_id = SaveNew(monthly, SaveTask);

  const GatewayConfig config = Load();
  ASSERT_EQ(config.tasks.size(), 2u);
  // The test assumes no order for tasks and picks each one by its id.
  const TaskConfig& first = config.tasks[0].id == weekly_id ? config.tasks[0] : config.tasks[1];
  const TaskConfig& second = config.tasks[0].id == weekly_id ? config.tasks[1] : config.tasks[0];
  EXPECT_EQ(first.name, "Weekly");
  EXPECT_EQ(first.type, TaskType::kWeekDays);
  EXPECT_NEAR(first.date_start, kStart, 1e-6);
  // A weekly task without a stop date loads with an empty date_stop.
  EXPECT_FALSE(first.date_stop.has_value());
  EXPECT_NEAR(first.task_time, 0.375, 1e-6);
  EXPECT_EQ(first.week_days, 21);
  EXPECT_TRUE(first.enabled);
  EXPECT_THAT(first.action_ids, ElementsAre(action_id));
  EXPECT_EQ(second.id, monthly_id);
  EXPECT_EQ(second.type, TaskType::kMonthly);
  ASSERT_TRUE(second.date_stop.has_value());
  EXPECT_NEAR(*second.date_stop, kStart + 30, 1e-6);
  EXPECT_EQ(second.month_day, 31);
  EXPECT_FALSE(second.enabled);
  EXPECT_THAT(second.action_ids, IsEmpty());
}

TEST_P(GatewayConfigTest, ParametersComeFromTheThreadsThatCarryThem) {
  DbError error;
  // By the expectations below, these six values load as send_from_db, send_from_db_time,
  // send_timeout, save_time, save_del_unreaded and recv_concat_timeout, in that order.
  ASSERT_TRUE(SaveMessagesSettings(Db(), kMessagesThread, {1, 30, 60, 90, 1, 900}, &error))
      << DatabaseErrorText(error);
  // These load as send_max_part_msg 9 and tcpip_port 20555.
  ASSERT_TRUE(SaveClientsSettings(Db(), kClientsThread, {9, 20555}, &error))
      << DatabaseErrorText(error);
  ASSERT_TRUE(SaveServiceEnabled(Db(), kScheduleThread, false, &error));
  // The log level is written inside a transaction as a parameter of the kernel thread.
  Commit([&](DbError* failure) {
    return SetThreadParameter(Db(), reserved_thread::kKernel, thread_parameter::kLogLevel,
                              int32_t{3}, failure);
  });

  const GatewayConfig config = Load();
  const ServiceParameters& p = config.parameters;
  EXPECT_EQ(p.log_level, 3);
  EXPECT_EQ(p.tcpip_port, 20555);
  EXPECT_EQ(p.send_max_part_msg, 9);
  EXPECT_EQ(p.send_from_db, 1);
  EXPECT_EQ(p.send_from_db_time, 30);
  EXPECT_EQ(p.send_timeout, 60);
  EXPECT_EQ(p.save_time, 90);
  EXPECT_EQ(p.save_del_unreaded, 1);
  EXPECT_EQ(p.recv_concat_timeout, 900);
  // send_msg_max_time also reads 60, which equals the send_timeout saved above.
  EXPECT_EQ(p.send_msg_max_time, 60);
  EXPECT_FALSE(config.ServiceEnabled(reserved_thread::kScheduleServiceType));
}

TEST_P(GatewayConfigTest, ParametersOfAMissingServiceKeepTheirDefaults) {
  DbError error;
  ASSERT_TRUE(SaveMessagesSettings(Db(), kMessagesThread, {1, 30, 60, 90, 1, 900}, &error));
  // After the messages thread row is deleted, the parameters it carried fall back to their
  // defaults and its service counts as disabled.
  ExecOrFail(Db(), "DELETE FROM THREADS WHERE ID=:pID", {{":pID", kMessagesThread}});

  const GatewayConfig config = Load();
  EXPECT_EQ(config.parameters.send_timeout, ServiceParameters{}.send_timeout);
  EXPECT_EQ(config.parameters.recv_concat_timeout, ServiceParameters{}.recv_concat_timeout);
  EXPECT_EQ(config.parameters.send_msg_max_time, 60);  // thread 5 still has its copy
  EXPECT_FALSE(config.ServiceEnabled(reserved_thread::kMessagesServiceType));
}

TEST_P(GatewayConfigTest, ADatabaseFailureIsReported) {
  // Dropping a table the loader reads must make it return false with a non-empty error text.
  ExecOrFail(Db(), "DROP TABLE SMS_TASKS");
  GatewayConfig config;
  DbError error;
  EXPECT_FALSE(LoadGatewayConfig(Db(), &config, &error));
  EXPECT_FALSE(DatabaseErrorText(error).empty());
}

// Every test runs on each engine in kBothEngines, and EngineName supplies the instance names.
INSTANTIATE_TEST_SUITE_P(Engines, GatewayConfigTest, kBothEngines, EngineName());

}  // namespace
