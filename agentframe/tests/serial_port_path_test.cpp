/*
 * SerialPortPath turns a port name into a device path. A non-empty string entry under
 * kSerialPortsKey in the local-machine hive wins. Otherwise "COMn" with n of at least 1 maps to
 * /dev/ttyS(n-1), with the prefix matched case-insensitively. Any other name yields an empty
 * string.
 */
#include "agentframe/serial_port_path.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

TEST(SerialPortPath, RegistryEntriesComeBeforeTheNativeNumbering) {
  TempDir dir;
  // The registry hives are kept in the temporary directory, so the test never touches the real
  // ones.
  ScopedTestRegistry hives(dir.path().string());
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "COM3", "/dev/ttyUSB0"),
            ERROR_SUCCESS);
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "COM4", ""), ERROR_SUCCESS);
  ASSERT_EQ(registry::SetString(Hive::LocalMachine, kSerialPortsKey, "MODEM", "/dev/ttyACM0"),
            ERROR_SUCCESS);
  struct Case {
    const char* port;
    const char* path;
  };
  const Case cases[] = {
      {"COM3", "/dev/ttyUSB0"},
      {"COM4", "/dev/ttyS3"},  // an empty entry maps nothing
      {"MODEM", "/dev/ttyACM0"},
      {"COM1", "/dev/ttyS0"},
      {"com12", "/dev/ttyS11"},
      {"COM0", ""},
      {"COM", ""},
      {"COM1X", ""},
      {"COM-1", ""},
      {"LPT1", ""},
      {"", ""},
  };
  // For example, "com12" becomes ttyS11. "COM0", "COM-1" and trailing characters are rejected.
  for (const Case& c : cases) EXPECT_EQ(SerialPortPath(c.port), c.path) << c.port;
}

}  // namespace
