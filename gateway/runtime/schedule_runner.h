// The schedule service: runs the actions of the enabled tasks when their time comes, and the
// start and stop tasks when the service starts and stops.
#pragma once

#include <map>
#include <optional>

#include "gateway/runtime/action_runner.h"
#include "gateway/common/config_snapshot.h"
#include "gateway/rules/task_schedule.h"

class ScheduleRunner {
 public:
  /// `config` and `actions` must outlive the runner.
  ScheduleRunner(const GatewayConfig& config, ActionRunner& actions);

  /// Runs the tasks of `event` (kOnServiceStart or kOnServiceStop) that are valid at `now`;
  /// returns how many actions were started.
  int RunServiceEvent(TaskType event, LocalTime now);

  /// Runs every periodic, weekly or monthly task whose next run is due at `now`. The first
  /// call only plans the runs, so that starting the service does not fire every task.
  void Tick(LocalTime now);

 private:
  int Run(const TaskConfig& task);

  const GatewayConfig& config_;
  ActionRunner& actions_;
  struct Plan {
    std::optional<LocalTime> last_run;
    std::optional<LocalTime> next_run;
  };
  std::map<int32_t, Plan> plans_;  // by task ID
  bool planned_ = false;
};
