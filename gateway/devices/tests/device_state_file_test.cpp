/*
 * Checks three things: the device state file's path is the pid file path with ".devices" appended;
 * each write replaces the whole earlier content instead of merging with it; and a write into a
 * folder that does not exist fails.
 */
#include "gateway/devices/device_state_file.h"

#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"

namespace {

TEST(DeviceStateFile, SitsBesideThePidFile) {
  EXPECT_EQ(DeviceStateFileBeside("/run/gw/telvane3.pid"), "/run/gw/telvane3.pid.devices");
}

TEST(DeviceStateFile, ReadsBackWhatWasWrittenAndReplacesIt) {
  TempDir dir;
  const auto file = dir / "telvane3.pid.devices";
  // Before any write, the read gives no value at all rather than an empty set of states.
  EXPECT_EQ(ReadDeviceStates(file), std::nullopt);
  ASSERT_TRUE(WriteDeviceStates(file, {{15, true}, {16, false}}));
  EXPECT_EQ(ReadDeviceStates(file), (DeviceStates{{15, true}, {16, false}}));
  ASSERT_TRUE(WriteDeviceStates(file, {{16, true}}));
  EXPECT_EQ(ReadDeviceStates(file), (DeviceStates{{16, true}}));
}

TEST(DeviceStateFile, UnwritableFolderFails) {
  TempDir dir;
  EXPECT_FALSE(WriteDeviceStates(dir / "missing" / "x.devices", {{15, true}}));
}

}  // namespace
