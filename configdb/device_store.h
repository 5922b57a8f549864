// Devices: the device tree, one device as its dialog edits it, and creating, changing and
// deleting a device with its parameters and module positions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db_connection.h"
#include "configdb/record_save.h"

/// Refusal of a device name that another thread already has.
inline constexpr std::string_view kDeviceClashText = "Устройство с таким именем уже существует.";

/// The name a module position gets when it is created: "Модуль " and its number.
std::string ModuleCaption(int num);

/// A usable module under its device in the tree.
struct DeviceTreeModule {
  int id = 0;
  std::string name;
  int num = 0;
  bool enabled = false;
};

/// A device node of the tree with its usable modules in number order.
struct DeviceTreeNode {
  int id = 0;
  std::string name;
  bool enabled = false;
  std::vector<DeviceTreeModule> modules;
};

/// One module position of a device: `module_id` is 0 until the position has been saved.
struct ModulePosition {
  int module_id = 0;
  int num = 0;
  bool in_use = false;
};

/// A device as its dialog holds it. The class of a saved device never changes.
struct DeviceRecord {
  std::string name;
  bool enabled = true;
  std::string class_id;
  std::string parameters = " ";
  std::vector<ModulePosition> positions;
};

/// Which default rules receive a new device's usable modules.
struct DefaultRuleChoice {
  bool receive = true;
  bool send = true;
};

/// All devices in the database's order, each with its usable modules. Returns false with the
/// reason in `*error`; `*devices` is then empty.
bool LoadDeviceTree(DbConnection& connection, std::vector<DeviceTreeNode>* devices,
                    DbError* error);

/// The usable modules of device `thread_id` in number order (the tree's module nodes).
bool LoadDeviceModules(DbConnection& connection, int thread_id,
                       std::vector<DeviceTreeModule>* modules, DbError* error);

/// Reads device `id`: name and switch, class and configuration string, and every position.
/// Returns false with the reason (also when the device no longer exists).
bool LoadDevice(DbConnection& connection, int id, DeviceRecord* device, DbError* error);

/// The positions of a new device whose agent reports `module_count` modules: numbered from 1,
/// only the first in use.
std::vector<ModulePosition> NewDevicePositions(int module_count);

/// Creates a device in one transaction: its thread (next ID and THREAD_NO), its three
/// parameters, one module row per position and, as `rules` says, its usable modules in the
/// default rules. A name clash with any thread writes nothing. On success `*new_id` is the
/// device's thread ID.
SaveResult CreateDevice(DbConnection& connection, const DeviceRecord& device,
                        DefaultRuleChoice rules, int* new_id, DbError* error);

/// Saves device `id` in one transaction: name and switch, name and configuration parameters,
/// and whether each saved position is in use. A name clash with another thread writes nothing.
SaveResult UpdateDevice(DbConnection& connection, int id, const DeviceRecord& device,
                        DbError* error);

/// Deletes device `id` with its parameters, its modules' rule links and its modules, in one
/// transaction. Returns false with the reason; nothing is deleted then.
bool DeleteDevice(DbConnection& connection, int id, DbError* error);
