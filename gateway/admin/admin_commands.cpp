#include "gateway/admin/admin_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "db/database_version.h"
#include "db/file_version.h"
#include "gateway/devices/agent_host.h"
#include "gateway/devices/device_state_file.h"
#include "gateway/daemon/gateway_settings.h"
#include "gateway/store/message_store.h"
#include "platform/pid_file.h"
#include "platform/service_control.h"
#include "platform/terminal_password.h"
#include "configdb/device_store.h"
#include "configdb/thread_parameters.h"
#include "configdb/user_store.h"

const char* const kAdminUsage =
    "  add-device --name NAME --clsid {CLASS-ID} --config TEXT [--dsn NAME]\n"
    "  add-user --name NAME [--dsn NAME]   (password from a prompt or standard input)\n"
    "  set-param --thread ID --name PARAM --value VALUE [--dsn NAME]\n"
    "  list-devices [--dsn NAME] [--config PATH]\n"
    "  list-queue [--dsn NAME]\n";

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kListLimit = 1000;
constexpr std::size_t kMaxTypedPassword = 255;
constexpr LONG kAgentLanguage = 1049;

using Options = std::map<std::string, std::string, std::less<>>;

struct Command {
  std::string_view name;
  std::vector<std::string_view> required;
  int (*run)(DbConnection&, const Options&, std::ostream&, std::ostream&);
};

// "--key value" pairs into `*options`; the usage error, or an empty string.
std::string ParseOptions(const std::vector<std::string>& args, Options* options) {
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (args[i].rfind("--", 0) != 0) return "Unexpected argument " + args[i] + ".";
    if (i + 1 >= args.size()) return "The option " + args[i] + " needs a value.";
    (*options)[args[i].substr(2)] = args[i + 1];
  }
  return {};
}

std::unique_ptr<DbConnection> Connect(const Options& options, std::ostream& err) {
  ConnectionSettings settings;
  if (auto dsn = options.find("dsn"); dsn != options.end()) settings.data_source = dsn->second;
  if (auto user = options.find("user"); user != options.end()) settings.user = user->second;
  if (const char* password = std::getenv("TELVANE_DB_PASSWORD")) settings.password = password;
  DbError error;
  auto connection =
      ConnectToConfiguration(settings, DatabaseVersionOf(ProgramFileVersion()), &error);
  if (!connection) {
    err << "Cannot use data source \"" << settings.data_source << "\":\n"
        << DatabaseErrorText(error) << "\n";
  }
  return connection;
}

int Failed(std::ostream& err, const std::string& what, const DbError& error) {
  err << what << ":\n" << DatabaseErrorText(error) << "\n";
  return kExitFailed;
}

// The outcome of a save: `done` on success, the clash text, or the database error report.
int ReportSave(SaveResult result, const DbError& error, const std::string& done,
               const std::string& failed, std::ostream& out, std::ostream& err) {
  switch (result) {
    case SaveResult::kSaved:
      out << done;
      return kExitDone;
    case SaveResult::kClash:
      err << DatabaseErrorText(error) << "\n";
      return kExitFailed;
    case SaveResult::kFailed:
      break;
  }
  return Failed(err, failed, error);
}

int AddDevice(DbConnection& db, const Options& options, std::ostream& out, std::ostream& err) {
  std::unique_ptr<AgentHost> agent;
  const HRESULT created = AgentHost::Create(options.find("clsid")->second, kAgentLanguage, &agent);
  if (FAILED(created)) {
    err << "No device agent with the class identifier " << options.find("clsid")->second
        << ": " << DescribeResult(created, GatewayResultText(created)) << "\n";
    return kExitFailed;
  }
  DeviceRecord device;
  device.name = options.find("name")->second;
  device.class_id = options.find("clsid")->second;
  device.parameters = options.find("config")->second;
  device.positions = NewDevicePositions(static_cast<int>(agent->ModuleCount().value_or(1)));
  int id = 0;
  DbError error;
  const SaveResult result = CreateDevice(db, device, DefaultRuleChoice{}, &id, &error);
  return ReportSave(result, error,
                    "Added device \"" + device.name + "\" (thread " + std::to_string(id) +
                        ") with " + std::to_string(device.positions.size()) +
                        " module position(s); module 1 is in use.\n",
                    "The device was not added", out, err);
}

// The new user's password: typed without echo at a terminal, else the first line of
// standard input.
bool ReadNewPassword(std::string* password, std::ostream& out, std::ostream& err) {
  if (::isatty(STDIN_FILENO)) {
    out << "Password: " << std::flush;
    if (ReadPasswordFromTerminal(STDIN_FILENO, STDOUT_FILENO, kMaxTypedPassword, password) ==
        PasswordRead::kRead) {
      return true;
    }
    err << "The password could not be read from the terminal.\n";
    return false;
  }
  std::getline(std::cin, *password);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

int AddUser(DbConnection& db, const Options& options, std::ostream& out, std::ostream& err) {
  UserRecord user;
  user.name = options.find("name")->second;
  if (!ReadNewPassword(&user.password, out, err)) return kExitFailed;
  int id = 0;
  DbError error;
  const SaveResult result = SaveUser(db, 0, user, &id, &error);
  return ReportSave(result, error,
                    "Added user \"" + user.name + "\" (ID " + std::to_string(id) + ").\n",
                    "The user was not added", out, err);
}

int SetParam(DbConnection& db, const Options& options, std::ostream& out, std::ostream& err) {
  const std::string& thread_text = options.find("thread")->second;
  char* end = nullptr;
  const long thread = std::strtol(thread_text.c_str(), &end, 10);
  if (thread_text.empty() || *end != '\0' || thread <= 0 || thread > INT32_MAX) {
    err << "The thread must be a positive number, not \"" << thread_text << "\".\n";
    return kExitUsage;
  }
  const std::string& name = options.find("name")->second;
  const std::string& value = options.find("value")->second;
  DbError error;
  const bool set = db.InTransaction(
      [&](DbError* failure) {
        return SetThreadParameter(db, static_cast<int32_t>(thread), name, value, failure);
      },
      &error);
  if (!set) return Failed(err, "The parameter was not set", error);
  out << "Thread " << thread << ": " << name << " = " << value
      << " (the service uses it after its next start).\n";
  return kExitDone;
}

// The devices' connection states as the running service last showed them; nothing while no
// service runs with these settings.
std::optional<DeviceStates> RunningServiceStates(const Options& options) {
  std::optional<std::filesystem::path> config_file;
  if (auto config = options.find("config"); config != options.end()) config_file = config->second;
  GatewaySettings settings;
  std::string problem;
  if (FAILED(LoadGatewaySettings(GatewayConfigPath(config_file), &settings, &problem))) {
    return std::nullopt;
  }
  const std::filesystem::path pid_file = PidFilePath(settings);
  if (!ReadRunningPid(pid_file)) return std::nullopt;
  return ReadDeviceStates(DeviceStateFileBeside(pid_file));
}

std::string StateOf(const std::optional<DeviceStates>& states, int thread_id) {
  if (!states) return "service not running";
  const auto found = states->find(thread_id);
  if (found == states->end()) return "not run by the service";
  return found->second ? "connected" : "not connected";
}

int ListDevices(DbConnection& db, const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<DeviceTreeNode> devices;
  DbError error;
  if (!LoadDeviceTree(db, &devices, &error)) return Failed(err, "Cannot read the devices", error);
  if (devices.empty()) out << "No devices.\n";
  const std::optional<DeviceStates> states = RunningServiceStates(options);
  for (const DeviceTreeNode& device : devices) {
    out << device.id << "\t" << device.name << "\t" << (device.enabled ? "on" : "off") << "\t"
        << device.modules.size() << " module(s)\t" << StateOf(states, device.id) << "\n";
    for (const DeviceTreeModule& module : device.modules) {
      out << "\t" << module.num << "\t" << module.name << "\t"
          << (module.enabled ? "on" : "off") << "\n";
    }
  }
  return kExitDone;
}

int ListQueue(DbConnection& db, const Options&, std::ostream& out, std::ostream& err) {
  std::vector<OutgoingMessage> messages;
  DbError error;
  if (!MessageStore(db).LoadUnfinished(kListLimit, &messages, &error)) {
    return Failed(err, "Cannot read the queue", error);
  }
  if (messages.empty()) out << "The queue is empty.\n";
  for (const OutgoingMessage& message : messages) {
    const char* state = message.process == out_process::kQueued ? "queued"
                        : message.handle == kNoHandle          ? "sending"
                                                               : "awaiting report";
    out << message.id << "\t" << message.phone << "\tuser " << message.user_id << "\t" << state;
    if (message.thread_id != 0) out << "\tdevice " << message.thread_id;
    out << "\n";
  }
  return kExitDone;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"add-device", {"name", "clsid", "config"}, AddDevice},
      {"add-user", {"name"}, AddUser},
      {"set-param", {"thread", "name", "value"}, SetParam},
      {"list-devices", {}, ListDevices},
      {"list-queue", {}, ListQueue},
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  const auto& commands = Commands();
  const auto found = std::find_if(commands.begin(), commands.end(),
                                  [&](const Command& command) { return command.name == name; });
  return found == commands.end() ? nullptr : &*found;
}

}  // namespace

bool IsAdminCommand(std::string_view command) { return FindCommand(command) != nullptr; }

int RunAdminCommand(std::string_view command, const std::vector<std::string>& args,
                    std::ostream& out, std::ostream& err) {
  const Command* found = FindCommand(command);
  Options options;
  std::string usage = ParseOptions(args, &options);
  for (std::string_view key : found->required) {
    if (usage.empty() && options.find(key) == options.end()) {
      usage = "The option --" + std::string(key) + " is missing.";
    }
  }
  if (!usage.empty()) {
    err << usage << "\nUsage:\n" << kAdminUsage;
    return kExitUsage;
  }
  auto connection = Connect(options, err);
  if (!connection) return kExitFailed;
  return found->run(*connection, options, out, err);
}
