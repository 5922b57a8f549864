#include "gateway/devices/device_records.h"

#include "platform/utf.h"

namespace {

constexpr double kTicksPerDay = 86400.0 * kFileTimeTicksPerSecond;

/// 100-ns intervals from 1601-01-01 to day 0 of the day counts, 1899-12-30.
std::int64_t DayZeroTicks() {
  static const std::int64_t ticks =
      *SystemTimeToFileTime(SYSTEMTIME{.wYear = 1899, .wMonth = 12, .wDay = 30});
  return ticks;
}

}  // namespace

std::optional<double> DayCountFromSystemTime(const SYSTEMTIME& time) {
  const std::optional<std::int64_t> ticks = SystemTimeToFileTime(time);
  if (!ticks) return std::nullopt;
  return static_cast<double>(*ticks - DayZeroTicks()) / kTicksPerDay;
}

std::unique_ptr<CSMSMessage> OutgoingRecord(const OutgoingMessage& message,
                                            const ModuleChoice& choice) {
  auto record = std::make_unique<CSMSMessage>();
  record->phone = Utf16FromUtf8(message.phone);
  record->sms_text = Utf16FromUtf8(message.text);
  record->group_id = message.group_id;
  record->group_count = message.group_count;
  record->group_index = message.group_index;
  record->module = choice.module_num;
  record->direct = 0;
  record->id = static_cast<std::int32_t>(message.id);
  record->id_user = message.user_id;
  record->id_thread = choice.thread_id;
  record->id_module = choice.module_id;
  record->id_rule = choice.rule_id;
  record->id_action = message.action_id;
  return record;
}

IncomingMessage IncomingFromRecord(const CSMSMessage& record, int32_t thread_id,
                                   int32_t module_id, double received) {
  IncomingMessage message;
  message.phone = Utf8FromUtf16(record.phone);
  message.text = Utf8FromUtf16(record.sms_text);
  message.sc_phone = Utf8FromUtf16(record.sc_phone);
  message.sc_time = DayCountFromSystemTime(record.sc_time);
  message.time_received = received;
  message.thread_id = thread_id;
  message.module_id = module_id;
  message.group_id = record.group_id;
  message.group_count = record.group_count;
  message.group_index = record.group_index;
  return message;
}
