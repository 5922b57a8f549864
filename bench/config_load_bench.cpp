// Loading the whole configuration of a large installation through the configuration
// utility's list statements: 100 devices of 32 modules, 1,000 users, 500 rules with their
// links and 200 actions, on the embedded SQLite default and on PostgreSQL.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "db/config_schema.h"
#include "db/sql_query.h"
#include "configdb/setup_statements.h"
#include "testsupport/odbc_test_environment.h"
#include "testsupport/postgres_cluster.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr int kDevices = 100;
constexpr int kModulesPerDevice = 32;
constexpr int kUsers = 1000;
// Rules are added in pairs, one send and one receive, so 250 per direction gives the 500 rules.
constexpr int kRulesPerDirection = 250;
constexpr int kActions = 200;
constexpr int kLinksPerRule = 4;
// Device d is stored with id kFirstDeviceId + d, and its modules use that same value as their
// thread id.
constexpr int kFirstDeviceId = 15;

// Turns a false result into std::runtime_error carrying the database's text, so setup and loading
// need no error paths of their own.
void Check(bool done, const DbError& error) {
  if (!done) throw std::runtime_error(DatabaseErrorText(error));
}

void Run(SqlQuery& query) {
  DbError error;
  Check(query.Exec(&error), error);
}

// Adds 100 × 32 = 3,200 module rows. Each SqlQuery is rebound and run again for every row rather
// than built anew.
void AddDevicesAndModules(DbConnection& db) {
  SqlQuery device(db, setup_sql::TH6);
  SqlQuery module(db, setup_sql::M5);
  for (int d = 0; d < kDevices; ++d) {
    device.BindInt(":pSetupID", 1).BindInt(":pMaxID", kFirstDeviceId + d).BindInt(":pTypeID", 5)
        .BindText(":pName", "Gateway " + std::to_string(d)).BindInt(":pParentID", 3)
        .BindInt(":pMaxNo", 20 + d).BindInt(":pEnabled", 1);
    Run(device);
    for (int m = 1; m <= kModulesPerDevice; ++m) {
      module.BindInt(":pThreadID", kFirstDeviceId + d).BindInt(":pNum", m)
          .BindText(":pName", "Модуль " + std::to_string(m)).BindBool(":pEnabled", true)
          .BindBool(":pBlank", false);
      Run(module);
    }
  }
}

void AddUsersAndActions(DbConnection& db) {
  SqlQuery user(db, setup_sql::U3);
  for (int u = 0; u < kUsers; ++u) {
    user.BindText(":pName", "user" + std::to_string(u)).BindText(":pTitle", " Office")
        .BindText(":pPassword", "*secret").BindBool(":pEnabled", true).BindInt(":pRights", 0);
    Run(user);
  }
  SqlQuery action(db, setup_sql::A3);
  for (int a = 0; a < kActions; ++a) {
    action.BindText(":pName", "Action " + std::to_string(a))
        .BindText(":pCLSIDStr", "{00000000-0000-0000-0000-000000000001}")
        .BindMemo(":pCfgStr", "<SMSACTION path=\"/usr/bin/true\"/>").BindBool(":pEnabled", true)
        .BindInt(":pExecTime", 1);
    Run(action);
  }
}

// For each r this adds one send rule and one receive rule. It then adds, per direction, four user
// links, four module links and one action link, which makes 2,000 + 2,000 + 500 link rows in all.
void AddRulesWithLinks(DbConnection& db) {
  SqlQuery send_rule(db, setup_sql::R3);
  SqlQuery recv_rule(db, setup_sql::R10);
  SqlQuery user_link(db, setup_sql::L7);
  SqlQuery module_link(db, setup_sql::L8);
  SqlQuery action_link(db, setup_sql::L9);
  for (int r = 0; r < kRulesPerDirection; ++r) {
    const std::string prefix = "+7" + std::to_string(900 + r);
    send_rule.BindText(":pName", "Send " + prefix).BindText(":pPrefix", prefix)
        .BindBool(":pEnabled", true);
    Run(send_rule);
    recv_rule.BindText(":pName", "Receive " + prefix).BindText(":pPrefix", prefix)
        .BindText(":pBody", "*").BindBool(":pEnabled", true);
    Run(recv_rule);
    for (int direction = 0; direction <= 1; ++direction) {
      const int rule = r + 2;  // rule 1 is the default of each table
      for (int k = 0; k < kLinksPerRule; ++k) {
        // 250 rules × 4 links = 1,000 = kUsers, so within each direction every user id from 2 to
        // 1001 is linked once. For example, r = 249, k = 3 gives 2 + 999 = 1001.
        user_link.BindInt(":pRuleID", rule).BindInt(":pUserID", 2 + (r * kLinksPerRule + k) % kUsers)
            .BindInt(":pDirection", direction).BindInt(":pOrder", k);
        Run(user_link);
        // The same index only reaches 999 of the 3,200 modules, so modules 1 to 1000 get links and
        // the rest get none.
        module_link.BindInt(":pRuleID", rule)
            .BindInt(":pModuleID", 1 + (r * kLinksPerRule + k) % (kDevices * kModulesPerDevice))
            .BindInt(":pDirection", direction).BindInt(":pOrder", k);
        Run(module_link);
      }
      // r = 200 wraps back to action 1, so within each direction actions 1 to 50 serve two rules
      // each.
      action_link.BindInt(":pRuleID", rule).BindInt(":pActionID", 1 + r % kActions)
          .BindInt(":pDirection", direction);
      Run(action_link);
    }
  }
}

void Populate(DbConnection& db) {
  DbError error;
  // Schema, reserved rows and data all go in one transaction. A failed create returns false with
  // failure filled, and Check then throws.
  Check(db.InTransaction(
            [&](DbError* failure) {
              for (const std::string& statement : ConfigSchemaStatements(db.Engine())) {
                SqlQuery create(db, statement);
                if (!create.Exec(failure)) return false;
              }
              if (!InsertReservedRows(db, "3.0", "admin", failure)) return false;
              AddDevicesAndModules(db);
              AddUsersAndActions(db);
              AddRulesWithLinks(db);
              return true;
            },
            &error),
        error);
}

// Runs a list statement to its end and counts its rows.
int64_t ReadAll(SqlQuery& query) {
  Run(query);
  int64_t rows = 0;
  while (query.Next()) {
    // Fetching NAME forces every row's text to be read, so each list statement used here must have
    // a NAME column.
    benchmark::DoNotOptimize(query.Text("NAME"));
    ++rows;
  }
  return rows;
}

int64_t LoadWholeConfiguration(DbConnection& db) {
  int64_t rows = 0;
  SqlQuery devices(db, setup_sql::TH1);
  // Setup 1 and type 5 match the values AddDevicesAndModules inserted.
  devices.BindInt(":pSetupID", 1).BindInt(":pThreadType", 5);
  Run(devices);
  std::vector<int> device_ids;
  while (devices.Next()) device_ids.push_back(devices.Int("ID"));
  rows += static_cast<int64_t>(device_ids.size());
  SqlQuery modules(db, setup_sql::M1);
  // BindInt returns the query itself, so one modules statement is rebound and read for each of the
  // 100 devices.
  for (int id : device_ids) rows += ReadAll(modules.BindInt(":pThreadID", id));
  for (std::string_view list : {setup_sql::U6, setup_sql::R6, setup_sql::R13, setup_sql::A6,
                                setup_sql::K6}) {
    SqlQuery all(db, list);
    rows += ReadAll(all);
  }
  SqlQuery users(db, setup_sql::U7);
  SqlQuery rule_modules(db, setup_sql::M11);
  SqlQuery actions(db, setup_sql::A7);
  for (int direction = 0; direction <= 1; ++direction) {
    // Rule ids 1 to 251 cover the default rule plus the 250 added per table. 2 directions × 251
    // rules × 3 lists makes 1,506 statements per load.
    for (int rule = 1; rule <= kRulesPerDirection + 1; ++rule) {
      rows += ReadAll(users.BindInt(":pID", rule).BindInt(":pDirection", direction));
      rows += ReadAll(rule_modules.BindInt(":pID", rule).BindInt(":pDirection", direction));
      rows += ReadAll(actions.BindInt(":pID", rule).BindInt(":pDirection", direction));
    }
  }
  return rows;
}

// Members are destroyed in reverse order, so the connection closes before the ODBC environment and
// the folder holding the SQLite file go.
struct BenchDatabase {
  TempDir dir;
  telvane::test::OdbcTestEnvironment odbc;
  std::unique_ptr<DbConnection> db;
};

std::unique_ptr<BenchDatabase> MakeDatabase(DbEngine engine) {
  auto bench = std::make_unique<BenchDatabase>();
  std::string source;
  // SQLite keeps its file in the temporary folder, while PostgreSQL gets a new database in the
  // shared cluster. Both connect with an empty user and password.
  if (engine == DbEngine::SQLite) {
    source = bench->odbc.AddSqliteDataSource("BenchLite", (bench->dir / "bench.db").string());
  } else {
    auto& cluster = telvane::test::PostgresCluster::Shared();
    source = bench->odbc.AddPostgresDataSource("BenchPg", cluster, cluster.CreateDatabase());
  }
  DbError error;
  bench->db = DbConnection::Open({source, "", ""}, &error);
  Check(bench->db != nullptr, error);
  Populate(*bench->db);
  return bench;
}

// Filled once per engine: the benchmark function runs several times per engine. Kept to the
// end of the process: its connections must not be closed after Qt's own statics are gone.
BenchDatabase& DatabaseOf(DbEngine engine) {
  static auto* databases = new std::map<DbEngine, std::unique_ptr<BenchDatabase>>;
  // operator[] inserts an empty pointer on first use, which is then filled. Later calls reuse the
  // already populated database.
  auto& database = (*databases)[engine];
  if (!database) database = MakeDatabase(engine);
  return *database;
}

void BM_LoadWholeConfiguration(benchmark::State& state, DbEngine engine) {
  BenchDatabase* bench = &DatabaseOf(engine);
  int64_t rows = 0;
  for (auto _ : state) rows += LoadWholeConfiguration(*bench->db);
  // Items are the rows read across all iterations, so items_per_second is rows per second and
  // rows_per_load is the mean per load.
  state.SetItemsProcessed(rows);
  state.counters["rows_per_load"] =
      benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
}

// The same function runs once per engine, each on its own populated database.
BENCHMARK_CAPTURE(BM_LoadWholeConfiguration, SQLite, DbEngine::SQLite)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoadWholeConfiguration, PostgreSQL, DbEngine::PostgreSQL)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
