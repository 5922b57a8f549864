/*
 * Converts between gateway message rows and agent records. OutgoingRecord builds a heap record for
 * sending, carrying the gateway's identifiers and the chosen module. IncomingFromRecord turns a
 * received record into a row, converting its UTF-16 text back to UTF-8.
 */
#include "gateway/devices/device_records.h"

#include "platform/day_count.h"
#include "platform/utf.h"

std::unique_ptr<CSMSMessage> OutgoingRecord(const OutgoingMessage& message,
                                            const ModuleChoice& choice) {
  auto record = std::make_unique<CSMSMessage>();
  record->phone = Utf16FromUtf8(message.phone);
  record->sms_text = Utf16FromUtf8(message.text);
  record->group_id = message.group_id;
  record->group_count = message.group_count;
  record->group_index = message.group_index;
  record->module = choice.module_num;
  record->direct = sms_direct::kOutgoing;
  // The row's id is cast to 32 bits to fit the record.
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
  // The service centre time becomes a day count, the same form as `received`, which the caller
  // supplies.
  message.sc_time = SystemTimeToDayCount(record.sc_time);
  message.time_received = received;
  message.thread_id = thread_id;
  message.module_id = module_id;
  message.group_id = record.group_id;
  message.group_count = record.group_count;
  message.group_index = record.group_index;
  return message;
}
