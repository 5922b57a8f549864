/*
 * Loads the gateway's settings from a small "Key = value" text file, and works out which settings
 * file and which pid file to use. LoadGatewaySettings reads the whole file through ReadConfigFile
 * and feeds it line by line through ParseConfigText and ApplyLine into a fresh GatewaySettings.
 * Only after that does it check the file's permissions and the password variable, and then it
 * copies the result out. The kKeys table ties each accepted key to a GatewaySettings field. Adding
 * a row there is enough for matching, for assignment and for the known-keys list shown in errors.
 */
#include "gateway/daemon/gateway_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/service_control.h"
#include "platform/unique_fd.h"
#include "platform/win_error.h"

namespace {

// Larger files are refused before any byte is read, so the text never holds more than 65536 bytes.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;
// This covers any read, write or execute bit for group or others: 0600 and 0700 pass, while 0640
// or 0602 do not.
constexpr mode_t kGroupOrOtherAccess = S_IRWXG | S_IRWXO;
constexpr char kRootConfigFile[] = "/etc/telvane/gateway.conf";
constexpr std::string_view kPasswordKey = "Password";
// Carriage return counts as a blank, so a line ending in "\r\n" loses the '\r' when it is trimmed.
constexpr std::string_view kBlanks = " \t\r";

struct KeyRow {
  std::string_view key;
  // Pointer to the member to fill, which ApplyLine uses as settings.*(row->field).
  std::string GatewaySettings::*field;
};

constexpr KeyRow kKeys[] = {
    {"DataSource", &GatewaySettings::data_source},
    {"User", &GatewaySettings::user},
    {kPasswordKey, &GatewaySettings::password},
    {"ListenAddress", &GatewaySettings::listen_address},
    {"PidFile", &GatewaySettings::pid_file},
    {"LogFile", &GatewaySettings::log_file},
    {"PollInterval", &GatewaySettings::poll_interval},
    {"RetryPause", &GatewaySettings::retry_pause},
};

// Strips blanks at both ends, and an all-blank text gives an empty view. For "  a b \r", first is
// 2 and the last non-blank is at 4, so the result is "a b" with length 4 - 2 + 1 = 3.
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameKey(std::string_view a, std::string_view b) {
  // Case-insensitive, but only for equal lengths: "password" matches "Password" while "Pass" does
  // not.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

/// The file's text and mode; a missing file gives `found` false and S_OK.
struct ConfigFile {
  bool found = false;
  mode_t mode = 0;
  std::string text;
};

std::string SystemErrorText(int err) { return ::strerror(err); }

HRESULT ReadConfigFile(const std::filesystem::path& path, ConfigFile* file, std::string* error) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // A missing file is not an error: found stays false, text stays empty and the caller keeps the
  // defaults.
  if (!fd.Valid() && errno == ENOENT) return S_OK;
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
    // errno is saved before the message is built, because building the strings may change it.
    const int err = errno;
    *error = "Cannot read the configuration file " + path.string() + ": " + SystemErrorText(err);
    return HResultFromErrno(err);
  }
  // Directories, devices and pipes are refused along with oversized files, before anything is
  // allocated.
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kMaxConfigBytes) {
    *error = "The configuration file " + path.string() + " is not a text file of at most 64 KiB";
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  file->text.resize(static_cast<std::size_t>(info.st_size));
  const ssize_t n = ::read(fd.Get(), file->text.data(), file->text.size());
  // A failed read returns -1, which is clamped so the text becomes empty rather than taking a
  // negative size.
  file->text.resize(static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  file->found = true;
  file->mode = info.st_mode;
  return S_OK;
}

std::string KnownKeys() {
  std::string list;
  // The separator is added only from the second key on, giving "DataSource, User, Password, ...".
  for (const KeyRow& row : kKeys) list.append(list.empty() ? "" : ", ").append(row.key);
  return list;
}

/// Applies one line; an error never quotes the line, which may hold the password.
HRESULT ApplyLine(std::string_view line, GatewaySettings& settings, bool& has_password, std::string& problem) {
  line = Trim(line);
  // A comment counts only when '#' begins the trimmed line; a '#' further on stays in the value.
  if (line.empty() || line.front() == '#') return S_OK;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    problem = "the line has no '='";
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  // The key ends at the first '=', so "a = b = c" sets key "a" to "b = c". A line "= x" gives an
  // empty key, which matches no row.
  const std::string_view key = Trim(line.substr(0, equals));
  const auto row = std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyRow& r) { return SameKey(r.key, key); });
  if (row == std::end(kKeys)) {
    // Not even the key is quoted: "Password: secret = x" would show half the password.
    problem = "unknown key (known: " + KnownKeys() + ")";
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  // A repeated key overwrites the earlier value, and "User =" sets an empty one.
  settings.*(row->field) = Trim(line.substr(equals + 1));
  // The check uses the table's key rather than the line's text, so "PASSWORD = x" also marks the
  // password as present.
  has_password = has_password || row->key == kPasswordKey;
  return S_OK;
}

HRESULT ParseConfigText(const std::filesystem::path& path, std::string_view text, GatewaySettings& settings,
                        bool& has_password, std::string* error) {
  int line_number = 0;
  while (!text.empty()) {
    // Every line is counted, blank and comment lines too, so the number in an error matches the
    // file's own line numbers.
    ++line_number;
    // For a last line without '\n', find returns npos, which the min turns into the end of the
    // text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string problem;
    if (const HRESULT hr = ApplyLine(text.substr(0, end), settings, has_password, problem); FAILED(hr)) {
      *error = "The configuration file " + path.string() + ", line " + std::to_string(line_number) + ": " + problem;
      return hr;
    }
    // Drops the '\n' along with the line; on the last line the min keeps the removal within the
    // text.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return S_OK;
}

}  // namespace

std::filesystem::path DefaultGatewayConfigPath() {
  if (::geteuid() == 0) return kRootConfigFile;
  const char* config_home = ::getenv("XDG_CONFIG_HOME");
  const char* home = ::getenv("HOME");
  // An empty variable counts as unset. With neither XDG_CONFIG_HOME nor HOME set, the base is
  // "/.config".
  const std::filesystem::path base = config_home && *config_home ? std::filesystem::path(config_home)
                                     : std::filesystem::path(home && *home ? home : "/") / ".config";
  return base / "telvane" / "gateway.conf";
}

std::filesystem::path GatewayConfigPath(const std::optional<std::filesystem::path>& command_line) {
  if (command_line) return *command_line;
  const char* from_environment = ::getenv(kGatewayConfigVariable);
  return from_environment && *from_environment ? std::filesystem::path(from_environment) : DefaultGatewayConfigPath();
}

HRESULT LoadGatewaySettings(const std::filesystem::path& file, GatewaySettings* settings, std::string* error) {
  ConfigFile config;
  if (const HRESULT hr = ReadConfigFile(file, &config, error); FAILED(hr)) return hr;
  // Parsed into a local copy, so a refused file leaves *settings untouched.
  GatewaySettings loaded;
  bool has_password = false;
  if (const HRESULT hr = ParseConfigText(file, config.text, loaded, has_password, error); FAILED(hr)) return hr;
  // Only a file that names a Password must be private to its owner; a readable file without one is
  // accepted.
  if (has_password && (config.mode & kGroupOrOtherAccess) != 0) {
    *error = "The configuration file " + file.string() +
             " holds the database password but its group or others may read or write it; "
             "allow only its owner with: chmod 600 " + file.string();
    return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  }
  // Applied after the permission check, so a loosely permitted file with a Password is refused
  // even when this variable is set. An empty variable keeps the file's value.
  if (const char* password = ::getenv(kDatabasePasswordVariable); password && *password) loaded.password = password;
  *settings = std::move(loaded);
  return S_OK;
}

std::string DescribeGatewaySettings(const GatewaySettings& settings) {
  // For default settings this gives: DataSource="Telvane3" User="" password not set
  // ListenAddress="".
  return "DataSource=\"" + settings.data_source + "\" User=\"" + settings.user + "\" password " +
         (settings.password.empty() ? "not set" : "set") + " ListenAddress=\"" + settings.listen_address + "\"";
}

std::filesystem::path PidFilePath(const GatewaySettings& settings) {
  // An empty PidFile falls back to the service control's default path.
  return settings.pid_file.empty() ? DefaultServiceControlPaths().pid_file
                                   : std::filesystem::path(settings.pid_file);
}
