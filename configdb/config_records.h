// The fixed values and plain records of the configuration database, without any database
// access, so that code which only reads a loaded configuration needs no SQL library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The one setup of the configuration database (SETUP_ID).
inline constexpr int32_t kSetupId = 1;

/// Row 1 of the user and rule tables: the administrator and the default rules.
inline constexpr int kReservedRowId = 1;

/// The caption of row 1 of both rule tables, whatever its stored name.
inline constexpr std::string_view kDefaultRuleName = "По умолчанию";
/// The prefix and body that match every number and every text.
inline constexpr std::string_view kAnyText = "*";

/// When a task runs (TYPE_ID).
enum class TaskType : int32_t {
  kPeriodic = 0,
  kWeekDays = 1,
  kMonthly = 2,
  kOnServiceStart = 3,
  kOnServiceStop = 4,
};

/// Bits of TASK_DAY for a task that runs on days of the week.
namespace week_day {
inline constexpr int32_t kMonday = 1;
inline constexpr int32_t kTuesday = 2;
inline constexpr int32_t kWednesday = 4;
inline constexpr int32_t kThursday = 8;
inline constexpr int32_t kFriday = 16;
inline constexpr int32_t kSaturday = 32;
inline constexpr int32_t kSunday = 64;
}  // namespace week_day

/// A service as the services page lists it.
struct ServiceEntry {
  int id = 0;
  int type_id = 0;
  std::string name;
  bool enabled = false;  // TH_ENABLED is 1
};
