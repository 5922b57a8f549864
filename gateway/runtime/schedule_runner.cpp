/*
 * Turns tasks into submitted action jobs. RunServiceEvent handles the start and stop events. Tick
 * keeps one Plan per task ID: the first call only sets each plan's next run, and later calls run
 * any plan whose time has come and then replan it.
 */
#include "gateway/runtime/schedule_runner.h"

ScheduleRunner::ScheduleRunner(const GatewayConfig& config, ActionRunner& actions)
    : config_(config), actions_(actions) {}

int ScheduleRunner::Run(const TaskConfig& task) {
  int started = 0;
  for (int32_t action_id : task.action_ids) {
    const ActionConfig* action = config_.FindAction(action_id);
    // Unknown or disabled actions are skipped and are not counted in the returned number.
    if (action != nullptr && action->enabled) {
      actions_.Submit(ActionJob{*action, std::nullopt, MessageOrigin::Task, task.name});
      ++started;
    }
  }
  return started;
}

int ScheduleRunner::RunServiceEvent(TaskType event, LocalTime now) {
  int started = 0;
  for (const TaskConfig& task : config_.tasks) {
    if (task.enabled && RunsOnServiceEvent(TimingOf(task), event, now)) started += Run(task);
  }
  return started;
}

void ScheduleRunner::Tick(LocalTime now) {
  for (const TaskConfig& task : config_.tasks) {
    if (!task.enabled) continue;
    Plan& plan = plans_[task.id];
    const TaskTiming timing = TimingOf(task);
    // The planned time is stored as last_run, not `now`, so the next run is computed from when the
    // task was due.
    if (planned_ && plan.next_run && *plan.next_run <= now) {
      Run(task);
      plan.last_run = plan.next_run;
    }
    // Plans are recomputed on the first call, when no next run is known yet, and right after a
    // run; a plan that has no next run is tried again on every Tick.
    if (!planned_ || !plan.next_run || *plan.next_run <= now) {
      plan.next_run = NextTaskRun(timing, plan.last_run, now);
    }
  }
  planned_ = true;
}
