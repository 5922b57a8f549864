/*
 * Tests LoadGatewaySettings on files written into a temporary folder with chosen permissions. It
 * also covers GatewayConfigPath, DefaultGatewayConfigPath, PidFilePath and
 * DescribeGatewaySettings. The fixture unsets the password variable, so each load sees only the
 * file. Several tests check that the secret never appears in an error or in a description.
 */
#include "gateway/daemon/gateway_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/service_control.h"
#include "platform/win_error.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr char kSecret[] = "s3cr3t-Pa55";

class GatewaySettingsTest : public ::testing::Test {
 protected:
  /// Writes `text` to the configuration file with permissions `mode`.
  void WriteConfig(const std::string& text, mode_t mode) {
    std::ofstream(path_) << text;
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
  }

  HRESULT Load() { return LoadGatewaySettings(path_, &settings_, &error_); }

  TempDir dir_;
  const std::filesystem::path path_ = dir_ / "gateway.conf";
  // Without this, an inherited TELVANE_DB_PASSWORD would replace the file's password.
  ScopedEnv no_password_{kDatabasePasswordVariable, std::nullopt};
  GatewaySettings settings_;
  std::string error_;
};

// No file was written, so the loader keeps every default.
TEST_F(GatewaySettingsTest, MissingFileGivesTheDefaults) {
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(settings_.data_source, "Telvane3");
  EXPECT_EQ(settings_.user, "");
  EXPECT_EQ(settings_.password, "");
  EXPECT_EQ(settings_.pid_file, "");
}

TEST_F(GatewaySettingsTest, ReadsEveryKeyAndSkipsCommentsAndBlankLines) {
  // Covers leading and trailing blanks, key case, a "\r\n" ending, a '#' inside a value, an
  // indented comment and a last line without '\n'.
  WriteConfig(
      "# connection of the gateway\n"
      "\n"
      "  DataSource = Telvane Main  \n"
      "user=gateway\r\n"
      "PASSWORD = " + std::string(kSecret) + "#not a comment\n"
      "   # indented comment\n"
      "ListenAddress = 127.0.0.1\n"
      "PidFile = /run/t3.pid\n"
      "LogFile = /var/log/t3.log",
      0600);
  ASSERT_EQ(Load(), S_OK) << error_;
  EXPECT_EQ(settings_.data_source, "Telvane Main");
  EXPECT_EQ(settings_.user, "gateway");
  EXPECT_EQ(settings_.password, std::string(kSecret) + "#not a comment");
  EXPECT_EQ(settings_.listen_address, "127.0.0.1");
  EXPECT_EQ(settings_.pid_file, "/run/t3.pid");
  EXPECT_EQ(settings_.log_file, "/var/log/t3.log");
}

TEST_F(GatewaySettingsTest, PasswordInAFileOthersMayReadOrWriteIsRefused) {
  // Each mode gives group or others a read or write bit; only 0600 would pass.
  for (const mode_t mode : {0640, 0620, 0604, 0602, 0660}) {
    SCOPED_TRACE(mode);
    WriteConfig("User = gateway\nPassword = " + std::string(kSecret) + "\n", mode);
    // Preset so the test can show that a refused load leaves the output untouched.
    settings_.user = "untouched";
    EXPECT_EQ(Load(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_NE(error_.find(path_.string()), std::string::npos) << error_;
    EXPECT_NE(error_.find("chmod 600 " + path_.string()), std::string::npos) << error_;
    EXPECT_EQ(error_.find(kSecret), std::string::npos);
    EXPECT_EQ(settings_.user, "untouched") << "a refused file changes nothing";
  }
}

TEST_F(GatewaySettingsTest, FileWithoutPasswordMayBeReadable) {
  WriteConfig("User = gateway\n", 0644);
  ASSERT_EQ(Load(), S_OK) << error_;
  EXPECT_EQ(settings_.user, "gateway");
}

TEST_F(GatewaySettingsTest, PasswordFromTheEnvironmentWinsOverTheFile) {
  // With the variable set, a readable file without a Password loads, and the file's own Password
  // is replaced.
  ScopedEnv password(kDatabasePasswordVariable, kSecret);
  WriteConfig("User = gateway\n", 0644);
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(settings_.password, kSecret);
  WriteConfig("Password = from the file\n", 0600);
  ASSERT_EQ(Load(), S_OK);
  EXPECT_EQ(settings_.password, kSecret);
}

TEST_F(GatewaySettingsTest, BadLinesNameTheLineButNeverQuoteIt) {
  const std::string kBadLines[] = {
      std::string(kSecret),                          // no '='
      "Pasword = " + std::string(kSecret),           // misspelt key
      "Password: " + std::string(kSecret) + " = x",  // wrong separator
  };
  for (const std::string& bad : kBadLines) {
    WriteConfig("User = gateway\n" + bad + "\n", 0600);
    EXPECT_EQ(Load(), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_NE(error_.find(path_.string() + ", line 2"), std::string::npos) << error_;
    EXPECT_EQ(error_.find(kSecret), std::string::npos) << error_;
  }
}

TEST_F(GatewaySettingsTest, DescriptionForTheLogLeavesThePasswordOut) {
  settings_.user = "gateway";
  settings_.password = kSecret;
  const std::string description = DescribeGatewaySettings(settings_);
  EXPECT_NE(description.find("gateway"), std::string::npos);
  EXPECT_NE(description.find("password set"), std::string::npos);
  EXPECT_EQ(description.find(kSecret), std::string::npos);
}

TEST(GatewayConfigPath, CommandLineThenEnvironmentThenDefault) {
  ScopedEnv config_home("XDG_CONFIG_HOME", "/home/op/.config");
  ScopedEnv unset(kGatewayConfigVariable, std::nullopt);
  // Root always gets the system path; any other user gets the folder under XDG_CONFIG_HOME.
  const std::filesystem::path expected_default =
      geteuid() == 0 ? "/etc/telvane/gateway.conf" : "/home/op/.config/telvane/gateway.conf";
  EXPECT_EQ(DefaultGatewayConfigPath(), expected_default);
  EXPECT_EQ(GatewayConfigPath(std::nullopt), expected_default);
  ScopedEnv from_environment(kGatewayConfigVariable, "/srv/env.conf");
  EXPECT_EQ(GatewayConfigPath(std::nullopt), "/srv/env.conf");
  // A path given explicitly wins over the environment variable.
  EXPECT_EQ(GatewayConfigPath("/srv/cli.conf"), "/srv/cli.conf");
}

TEST(PidFilePath, SettingElseTheServiceControlDefault) {
  GatewaySettings settings;
  EXPECT_EQ(PidFilePath(settings), DefaultServiceControlPaths().pid_file);
  settings.pid_file = "/run/gw/telvane3.pid";
  EXPECT_EQ(PidFilePath(settings), "/run/gw/telvane3.pid");
}

}  // namespace
