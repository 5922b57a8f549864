// Services: the list, the switches, and the two parameter groups written in one transaction
// to the threads that carry them.
#include <gtest/gtest.h>

#include "configdb/service_store.h"
#include "testsupport/config_test_database.h"
#include "configdb/thread_parameters.h"

namespace {

// These services' TYPE_IDs equal their thread IDs, 7 and 8, as the listing test shows.
constexpr int kMessagesThread = 7;
constexpr int kClientsThread = 8;

class ServiceStoreTest : public SetupDatabaseTest {
 protected:
  // VALUE_INT and TYPE_ID of the row of `name` on `thread_id`, or nothing when there is none.
  std::optional<std::pair<int, int>> Stored(int thread_id, const std::string& name) {
    // RTRIM drops trailing blanks from the attribute name, so the unpadded name given here can
    // match.
    SqlQuery query(Db(), "SELECT P.VALUE_INT, P.TYPE_ID FROM TH_PARAMETERS P, TH_ATTRIBUTES A"
                         " WHERE P.ATTR_ID=A.ID AND P.THREAD_ID=:pID AND RTRIM(A.NAME)=:pName");
    query.BindInt(":pID", thread_id).BindText(":pName", name);
    DbError error;
    EXPECT_TRUE(query.Exec(&error)) << DatabaseErrorText(error);
    if (!query.Next()) return std::nullopt;
    return std::pair{query.Int("VALUE_INT"), query.Int("TYPE_ID")};
  }
};

TEST_P(ServiceStoreTest, ListsEveryServiceThreadWithItsSwitch) {
  std::vector<ServiceEntry> services;
  DbError error;
  ASSERT_TRUE(LoadServices(Db(), &services, &error)) << DatabaseErrorText(error);
  // The eight service threads come back with type IDs 7 to 14, in that order.
  ASSERT_EQ(services.size(), 8u);
  for (size_t index = 0; index < services.size(); ++index) {
    EXPECT_EQ(services[index].type_id, static_cast<int>(index) + 7);
  }
  EXPECT_TRUE(services[0].enabled);
  EXPECT_FALSE(services[7].enabled);

  int type_id = 0;
  ASSERT_TRUE(LoadServiceType(Db(), kClientsThread, &type_id, &error));
  EXPECT_EQ(type_id, 8);
  // A thread that is not a service fails to load.
  EXPECT_FALSE(LoadServiceType(Db(), 999, &type_id, &error));
}

TEST_P(ServiceStoreTest, SwitchIsWrittenAsZeroOrOne) {
  DbError error;
  for (bool enabled : {true, false, true}) {
    ASSERT_TRUE(SaveServiceEnabled(Db(), 12, enabled, &error)) << DatabaseErrorText(error);
    // Starting from the opposite value means a load that left the flag untouched would fail the
    // check.
    bool read = !enabled;
    ASSERT_TRUE(LoadServiceEnabled(Db(), 12, &read, &error));
    EXPECT_EQ(read, enabled);
    EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM THREADS WHERE ID=12 AND TH_ENABLED=" +
                    std::string(enabled ? "1" : "0")), 1);
  }
}

TEST_P(ServiceStoreTest, MessagesSettingsReadDefaultsAndSaveTheTimeoutTwice) {
  MessagesServiceSettings settings;
  DbError error;
  ASSERT_TRUE(LoadMessagesSettings(Db(), kMessagesThread, &settings, &error))
      << DatabaseErrorText(error);
  // Defaults apply because the thread has no parameters saved yet.
  EXPECT_EQ(settings.send_from_db_time, 10);
  EXPECT_EQ(settings.send_timeout, 1440);
  EXPECT_EQ(settings.recv_concat_timeout, 300);

  // The values go, in order, to SMSSendFromDB, SMSSendFromDBTime, SMSSendTimeout, SMSSaveTime,
  // SMSSaveDelUnreaded and SMSRecvConcatTimeout.
  settings = {1, 30, 10080, 365, 1, 900};
  ASSERT_TRUE(SaveMessagesSettings(Db(), kMessagesThread, settings, &error))
      << DatabaseErrorText(error);
  using Row = std::optional<std::pair<int, int>>;
  EXPECT_EQ(Stored(kMessagesThread, "SMSSendFromDB"), Row({1, 7}));
  EXPECT_EQ(Stored(kMessagesThread, "SMSSendFromDBTime"), Row({30, 7}));
  EXPECT_EQ(Stored(kMessagesThread, "SMSSendTimeout"), Row({10080, 7}));
  EXPECT_EQ(Stored(kMessagesThread, "SMSSaveTime"), Row({365, 7}));
  EXPECT_EQ(Stored(kMessagesThread, "SMSSaveDelUnreaded"), Row({1, 7}));
  EXPECT_EQ(Stored(kMessagesThread, "SMSRecvConcatTimeout"), Row({900, 7}));
  // The send timeout, 10080, is also written to thread 5 under that thread's TYPE_ID 6, and not to
  // the messages thread.
  EXPECT_EQ(Stored(5, "SendMsgMaxTime"), Row({10080, 6}));  // the send queue thread's type
  EXPECT_EQ(Stored(kMessagesThread, "SendMsgMaxTime"), std::nullopt);

  MessagesServiceSettings read;
  ASSERT_TRUE(LoadMessagesSettings(Db(), kMessagesThread, &read, &error));
  EXPECT_EQ(read.save_time, 365);
  EXPECT_EQ(read.send_timeout, 10080);
}

TEST_P(ServiceStoreTest, ClientPortIsStoredOnTheNetworkThread) {
  DbError error;
  // The settings are {send_max_part_msg, tcpip_port}. The port goes to thread 4 with TYPE_ID 4,
  // not to the clients thread.
  ASSERT_TRUE(SaveClientsSettings(Db(), kClientsThread, {7, 20555}, &error))
      << DatabaseErrorText(error);
  using Row = std::optional<std::pair<int, int>>;
  EXPECT_EQ(Stored(4, "TCPIPPort"), Row({20555, 4}));
  EXPECT_EQ(Stored(kClientsThread, "TCPIPPort"), std::nullopt);
  EXPECT_EQ(Stored(kClientsThread, "SMSSendMaxPartMsg"), Row({7, 8}));
  ClientsServiceSettings read;
  ASSERT_TRUE(LoadClientsSettings(Db(), kClientsThread, &read, &error));
  EXPECT_EQ(read.tcpip_port, 20555);
  EXPECT_EQ(read.send_max_part_msg, 7);
}

TEST_P(ServiceStoreTest, FailedLastWriteRollsBackTheWholeGroup) {
  DbError error;
  // SendMsgMaxTime is written last, to thread 5; without that thread it fails.
  ASSERT_TRUE(SqlQuery(Db(), "DELETE FROM THREADS WHERE ID=5").Exec(&error));
  EXPECT_FALSE(SaveMessagesSettings(Db(), kMessagesThread, {1, 30, 60, 0, 0, 0}, &error));
  EXPECT_FALSE(DatabaseErrorReport(error).front().empty());
  // The table starts empty, so zero rows means the five writes before the failing one were undone
  // too.
  EXPECT_EQ(Count("SELECT COUNT(*) AS N FROM TH_PARAMETERS"), 0);
}

TEST_P(ServiceStoreTest, MissingValueFailsToLoadAsANumber) {
  DbError error;
  // Removing the options of TYPE_ID 8 leaves SMSSendMaxPartMsg with no value. The load fails with
  // an error that names the parameter.
  ASSERT_TRUE(SqlQuery(Db(), "DELETE FROM TH_OPTIONS WHERE TYPE_ID=8").Exec(&error));
  ClientsServiceSettings settings;
  EXPECT_FALSE(LoadClientsSettings(Db(), kClientsThread, &settings, &error));
  EXPECT_NE(error.text.find("SMSSendMaxPartMsg"), std::string::npos) << error.text;
}

// Each service test runs once for every parameter in kBothEngines.
INSTANTIATE_TEST_SUITE_P(Engines, ServiceStoreTest, kBothEngines, EngineName());

}  // namespace
