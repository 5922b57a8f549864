// The receiving half of the device worker: every module is read in turn; each record the
// gateway takes over is committed first and deleted from the device only afterwards, so a
// crash in between leaves it on the device rather than losing it.
#include <algorithm>
#include <array>

#include "core/result_codes.h"
#include "gateway/devices/device_records.h"
#include "gateway/devices/device_worker.h"
#include "gateway/common/gateway_codes.h"

namespace {

using RecordHandler = bool (DeviceWorker::*)(const DeviceModule&, const CSMSMessage&);

}  // namespace

struct DeviceWorker::RecordRule {
  int32_t type;
  RecordHandler handler;
};

const DeviceWorker::RecordRule* DeviceWorker::RuleFor(int32_t type) {
  // Stored outgoing messages are the user's own and stay on the device.
  static constexpr std::array<RecordRule, 4> kRules = {{
      {sms_type::kDeliver, &DeviceWorker::StoreDelivered},
      {sms_type::kSubmit, &DeviceWorker::KeepOnDevice},
      {sms_type::kSubmitReport, &DeviceWorker::StoreSubmitReport},
      {sms_type::kStatusReport, &DeviceWorker::StoreReport},
  }};
  const auto found = std::find_if(kRules.begin(), kRules.end(),
                                  [&](const RecordRule& rule) { return rule.type == type; });
  return found == kRules.end() ? nullptr : &*found;
}

bool DeviceWorker::PollModules() {
  for (const DeviceModule& module : device_.modules) {
    if (Stopping()) return true;
    if (!PollModule(module)) return false;
  }
  return true;
}

bool DeviceWorker::PollModule(const DeviceModule& module) {
  CSMSList records;
  const HRESULT result = host_->Receive(module.num, records);
  if (FAILED(result)) {
    log_.Warning(subsystem_, "cannot read module " + std::to_string(module.num) + ": " +
                                 DescribeResult(result, host_->ResultText(result)));
    return !Suspect(result) || Probe();
  }
  ForgetVanished(module, records);
  for (std::size_t i = 0; i < records.Count() && !Stopping(); ++i) {
    const CSMSMessage& record = *records.At(i);
    if (TakeRecord(module, record)) DeleteFromDevice(module, record);
  }
  return true;
}

void DeviceWorker::ForgetVanished(const DeviceModule& module, const CSMSList& records) {
  // Records gone from the device since (someone else deleted them) must not shadow a new
  // one that happens to look the same at the same index.
  std::erase_if(undeleted_, [&](const UndeletedRecord& key) {
    if (key.module_num != module.num) return false;
    for (std::size_t i = 0; i < records.Count(); ++i)
      if (KeyOf(module, *records.At(i)) == key) return false;
    return true;
  });
}

DeviceWorker::UndeletedRecord DeviceWorker::KeyOf(const DeviceModule& module,
                                                  const CSMSMessage& record) {
  return {module.num, record.module_index, record.type, record.handle, record.phone,
          record.sms_text};
}

bool DeviceWorker::TakeRecord(const DeviceModule& module, const CSMSMessage& record) {
  const UndeletedRecord key = KeyOf(module, record);
  // Stored at an earlier poll whose delete failed: only the delete is still due.
  if (std::find(undeleted_.begin(), undeleted_.end(), key) != undeleted_.end()) return true;
  const RecordRule* rule = RuleFor(record.type);
  const bool taken = rule ? (this->*(rule->handler))(module, record) : Discard(module, record);
  if (taken) undeleted_.push_back(key);
  return taken;
}

void DeviceWorker::DeleteFromDevice(const DeviceModule& module, const CSMSMessage& record) {
  const HRESULT result = host_->Delete(module.num, record.module_index);
  if (result == S_OK) {
    std::erase(undeleted_, KeyOf(module, record));
    return;
  }
  log_.Warning(subsystem_, "cannot delete record " + std::to_string(record.module_index) +
                               " of module " + std::to_string(module.num) + ": " +
                               DescribeResult(result, host_->ResultText(result)));
}

bool DeviceWorker::StoreDelivered(const DeviceModule& module, const CSMSMessage& record) {
  if (FAILED(record.errcode)) return Discard(module, record);
  IncomingMessage message =
      IncomingFromRecord(record, device_.thread_id, module.id, LocalDayCountNow());
  DbError error;
  if (!store_->StoreReceived(message, &error)) {
    LogDb("cannot store a received message", error);
    return false;
  }
  log_.Info(subsystem_, "received message " + std::to_string(message.id) + " from " +
                            message.phone);
  return true;
}

namespace {

constexpr int32_t kStillTryingFirst = 0x20;
constexpr int32_t kStillTryingLast = 0x2F;

}  // namespace

bool DeviceWorker::StoreReport(const DeviceModule& module, const CSMSMessage& record) {
  if (FAILED(record.errcode)) return Discard(module, record);
  // The agent puts the report's status (TP-ST) in errcode: 0 means delivered. 0x20 to 0x2F
  // say the network is still trying, so a later report will tell the outcome.
  const int32_t status = record.errcode;
  if (status >= kStillTryingFirst && status <= kStillTryingLast) return true;
  const std::string text = status == 0 ? std::string() : host_->ResultText(GATEWAY_E_NOT_DELIVERED);
  return ApplyReport(record.handle, status, status, text);
}

bool DeviceWorker::StoreSubmitReport(const DeviceModule&, const CSMSMessage& record) {
  // A gateway's late answer to a submit: acceptance changes nothing, a refusal finishes it.
  if (record.errcode == S_OK) return true;
  return ApplyReport(record.handle, record.errcode, record.errcode,
                     host_->ResultText(record.errcode));
}

bool DeviceWorker::ApplyReport(int32_t handle, int32_t status, int32_t errcode,
                               const std::string& text) {
  bool matched = false;
  DbError error;
  if (!store_->ApplyStatusReport(device_.thread_id, handle, status, errcode, text, &matched,
                                 &error)) {
    LogDb("cannot store a status report", error);
    return false;
  }
  log_.Info(subsystem_, "report for reference " + std::to_string(handle) + ", status " +
                            std::to_string(status) + (matched ? "" : ": no message awaits it"));
  return true;
}

bool DeviceWorker::KeepOnDevice(const DeviceModule&, const CSMSMessage&) { return false; }

bool DeviceWorker::Discard(const DeviceModule& module, const CSMSMessage& record) {
  // A record the agent could not read is deleted, or it would be listed at every poll.
  log_.Warning(subsystem_, "unreadable record " + std::to_string(record.module_index) +
                               " of module " + std::to_string(module.num) + " deleted: " +
                               DescribeResult(record.errcode, host_->ResultText(record.errcode)));
  return true;
}
