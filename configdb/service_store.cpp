/*
 * Reads and writes the gateway's service threads: their list, one thread's type and on/off switch,
 * and the integer settings behind the messages and client access dialogs. Each settings struct is
 * described by a constant table of ServiceParameter rows that tie a parameter name to a struct
 * member and a thread. LoadParameters walks a table and reads only the rows marked read.
 * SaveParameters writes every row inside one transaction. A row marked kOwnThread goes to the
 * service's own thread ID; any other thread ID is used as given.
 */
#include "configdb/service_store.h"

#include <array>
#include <span>
#include <string_view>

#include "db/config_schema.h"
#include "db/sql_query.h"
#include "configdb/list_entries.h"
#include "configdb/setup_statements.h"
#include "configdb/thread_parameters.h"

namespace {

// ThreadOf swaps this value for the service's ID, so thread 0 can never be named as a fixed thread
// in a table.
constexpr int kOwnThread = 0;

// One setting of a service dialog: the parameter, the thread that carries it (the service's
// own unless fixed), and whether the dialog reads it or only writes a copy.
template <typename Settings>
struct ServiceParameter {
  std::string_view name;
  // The int member that the row fills on load and takes its value from on save.
  int Settings::*member;
  int thread_id;
  // When false, the row is a write-only copy. In the messages table, send_timeout is written a
  // second time as SendMsgMaxTime on the send queue thread, but it is read only from the service's
  // own thread.
  bool read;
};

// In the order the dialog writes them.
constexpr std::array<ServiceParameter<MessagesServiceSettings>, 7> kMessagesParameters = {{
    {"SMSSendFromDB", &MessagesServiceSettings::send_from_db, kOwnThread, true},
    {"SMSSendFromDBTime", &MessagesServiceSettings::send_from_db_time, kOwnThread, true},
    {"SMSSendTimeout", &MessagesServiceSettings::send_timeout, kOwnThread, true},
    {"SMSSaveTime", &MessagesServiceSettings::save_time, kOwnThread, true},
    {"SMSSaveDelUnreaded", &MessagesServiceSettings::save_del_unreaded, kOwnThread, true},
    {"SMSRecvConcatTimeout", &MessagesServiceSettings::recv_concat_timeout, kOwnThread, true},
    {"SendMsgMaxTime", &MessagesServiceSettings::send_timeout, reserved_thread::kSendQueue,
     false},
}};

// Both rows are read. Because the port lives on the network thread, loading or saving client
// settings touches two threads.
constexpr std::array<ServiceParameter<ClientsServiceSettings>, 2> kClientsParameters = {{
    {"SMSSendMaxPartMsg", &ClientsServiceSettings::send_max_part_msg, kOwnThread, true},
    {"TCPIPPort", &ClientsServiceSettings::tcpip_port, reserved_thread::kNetwork, true},
}};

template <typename Settings>
int ThreadOf(const ServiceParameter<Settings>& parameter, int service_id) {
  // For example, for service 12 a kOwnThread row gives 12, while the TCPIPPort row gives
  // reserved_thread::kNetwork whatever the service ID is.
  return parameter.thread_id == kOwnThread ? service_id : parameter.thread_id;
}

template <typename Settings>
bool LoadParameters(DbConnection& connection, int id,
                    std::span<const ServiceParameter<Settings>> parameters, Settings* settings,
                    DbError* error) {
  for (const auto& parameter : parameters) {
    // Skipping write-only rows keeps a member from being loaded twice from different threads.
    if (!parameter.read) continue;
    // The value goes straight into the member through the member pointer. A failed read returns at
    // once, so earlier members are already filled and later ones are left as they were.
    if (!GetThreadParameterInt(connection, ThreadOf(parameter, id), parameter.name,
                               &(settings->*parameter.member), error)) {
      return false;
    }
  }
  return true;
}

template <typename Settings>
bool SaveParameters(DbConnection& connection, int id,
                    std::span<const ServiceParameter<Settings>> parameters,
                    const Settings& settings, DbError* error) {
  return connection.InTransaction(
      [&](DbError* work_error) {
        for (const auto& parameter : parameters) {
          // Rows are written in table order. The first failure makes the work return false, and
          // the transaction ends with that reason in work_error.
          if (!SetThreadParameter(connection, ThreadOf(parameter, id), parameter.name,
                                  settings.*parameter.member, work_error)) {
            return false;
          }
        }
        return true;
      },
      error);
}

ServiceEntry ReadServiceEntry(const SqlQuery& query) {
  // TH_ENABLED counts as on only when it is exactly 1, whereas LoadServiceEnabled treats any
  // non-zero value as on.
  return {query.Int("ID"), query.Int("TYPE_ID"), query.TrimmedText("NAME"),
          query.Int("TH_ENABLED") == 1};
}

}  // namespace

bool LoadServices(DbConnection& connection, std::vector<ServiceEntry>* services,
                  DbError* error) {
  SqlQuery query(connection, setup_sql::TH10);
  return ReadEntries(query, &ReadServiceEntry, services, error);
}

bool LoadServiceType(DbConnection& connection, int id, int* type_id, DbError* error) {
  SqlQuery query(connection, setup_sql::TH11);
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  // A missing thread is an error here, unlike in LoadServiceEnabled.
  if (!query.Next()) {
    *error = DbErrorFromText("There is no thread " + std::to_string(id) + ".");
    return false;
  }
  *type_id = query.Int("TYPE_ID");
  return true;
}

bool LoadServiceEnabled(DbConnection& connection, int id, bool* enabled, DbError* error) {
  SqlQuery query(connection, setup_sql::TH12);
  query.BindInt(":pID", id);
  if (!query.Exec(error)) return false;
  *enabled = query.Next() && query.Int("TH_ENABLED") != 0;
  return true;
}

bool SaveServiceEnabled(DbConnection& connection, int id, bool enabled, DbError* error) {
  return connection.InTransaction(
      [&](DbError* work_error) {
        SqlQuery update(connection, setup_sql::TH13);
        update.BindInt(":pEnabled", enabled ? 1 : 0).BindInt(":pID", id);
        return update.Exec(work_error);
      },
      error);
}

bool LoadMessagesSettings(DbConnection& connection, int id, MessagesServiceSettings* settings,
                          DbError* error) {
  // The template argument is spelled out because a std::array does not deduce to the span
  // parameter.
  return LoadParameters<MessagesServiceSettings>(connection, id, kMessagesParameters, settings,
                                                 error);
}

bool SaveMessagesSettings(DbConnection& connection, int id,
                          const MessagesServiceSettings& settings, DbError* error) {
  return SaveParameters<MessagesServiceSettings>(connection, id, kMessagesParameters, settings,
                                                 error);
}

bool LoadClientsSettings(DbConnection& connection, int id, ClientsServiceSettings* settings,
                         DbError* error) {
  return LoadParameters<ClientsServiceSettings>(connection, id, kClientsParameters, settings,
                                                error);
}

bool SaveClientsSettings(DbConnection& connection, int id,
                         const ClientsServiceSettings& settings, DbError* error) {
  return SaveParameters<ClientsServiceSettings>(connection, id, kClientsParameters, settings,
                                                error);
}
