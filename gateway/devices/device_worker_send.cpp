// The sending half of the device worker: queued messages the send rules give this device
// go out one per agent call, each outcome stored before the next message is claimed, so
// that at most one message per device is in flight when the gateway stops.
#include <optional>

#include "core/result_codes.h"
#include "gateway/devices/device_records.h"
#include "gateway/devices/device_worker.h"

bool DeviceWorker::SendRound(bool* sent_any) {
  *sent_any = false;
  bool probed = false;
  // Pages through the whole queue: the oldest messages may all be waiting for other devices.
  for (int64_t after_id = 0;;) {
    std::vector<OutgoingMessage> queued;
    DbError error;
    if (!store_->LoadQueued(settings_.queue_batch, &queued, &error, after_id)) {
      LogDb("cannot read the queue", error);
      return true;
    }
    if (queued.empty()) return true;
    after_id = queued.back().id;
    if (!SendPage(queued, &probed, sent_any)) return false;
    if (Stopping()) return true;
  }
}

bool DeviceWorker::SendPage(const std::vector<OutgoingMessage>& queued, bool* probed,
                            bool* sent_any) {
  DbError error;
  for (const OutgoingMessage& message : queued) {
    if (Stopping()) break;
    const std::optional<ModuleChoice> choice = router_.Choose(message, devices_);
    if (!choice || choice->thread_id != device_.thread_id) continue;
    // The device may have gone quietly since it last answered: ask before claiming.
    if (!*probed && !Probe()) return false;
    *probed = true;
    bool claimed = false;
    if (!store_->Claim(message.id, device_.thread_id, choice->module_id, choice->rule_id,
                       &claimed, &error)) {
      LogDb("cannot claim a queued message", error);
      return true;
    }
    if (!claimed) continue;  // another device took it
    *sent_any = true;
    if (!SendOne(message, *choice)) return false;
  }
  return true;
}

bool DeviceWorker::SendOne(const OutgoingMessage& message, const ModuleChoice& choice) {
  CSMSList batch;
  batch.Add(OutgoingRecord(message, choice));
  const HRESULT result = host_->Send(choice.module_num, batch);
  const CSMSMessage& outcome = *batch.At(0);
  // The agent marks an attempt the device answered with a process state; an attempt that
  // ended before (or a call that failed as a whole) never reached the network.
  const bool answered = SUCCEEDED(result) && (outcome.errcode == S_OK || outcome.process != 0);
  const HRESULT code = SUCCEEDED(result) ? outcome.errcode : result;
  if (!answered && (code == SMS_E_NOT_SENT || Suspect(code)) && !Probe()) {
    // The network never saw it: it goes back to the queue for whichever module can send it.
    log_.Warning(subsystem_, "message " + std::to_string(message.id) +
                                 " was not sent: the device is gone; it waits for another try");
    DbError error;
    if (!store_->Unclaim(message.id, &error)) LogDb("cannot put a message back", error);
    return false;
  }
  StoreOutcome(message.id, code, outcome.handle);
  return code == S_OK || !Suspect(code) || Probe();
}

void DeviceWorker::StoreOutcome(int64_t id, HRESULT errcode, int32_t handle) {
  const std::string text = errcode == S_OK ? std::string() : host_->ResultText(errcode);
  if (errcode == S_OK) {
    log_.Info(subsystem_, "message " + std::to_string(id) + " sent, reference " +
                              std::to_string(handle));
  } else {
    log_.Warning(subsystem_, "message " + std::to_string(id) + " refused: " +
                                 DescribeResult(errcode, text));
  }
  DbError error;
  if (!store_->StoreSendResult(id, errcode, errcode == S_OK ? handle : kNoHandle, text, &error))
    LogDb("cannot store a send result", error);
}
