/*
 * Converts between the gateway's message rows and the CSMSMessage records clients exchange. Two
 * builders allocate a record from an outgoing or an incoming row, and SubmittedMessage turns a
 * client's record into an outgoing row that carries only the user, phone, text, group fields and
 * origin. Text fields move between UTF-8 rows and UTF-16 records.
 */
#include "gateway/clients/client_records.h"

#include <algorithm>

#include "db/sql_query.h"
#include "platform/day_count.h"
#include "platform/utf.h"

std::unique_ptr<CSMSMessage> StateRecord(const OutgoingMessage& message) {
  auto record = std::make_unique<CSMSMessage>();
  // The row id is narrowed to the record's 32-bit id.
  record->id = static_cast<std::int32_t>(message.id);
  record->id_user = message.user_id;
  record->phone = Utf16FromUtf8(message.phone);
  record->sms_text = Utf16FromUtf8(message.text);
  record->group_id = message.group_id;
  record->group_count = message.group_count;
  record->group_index = message.group_index;
  record->id_action = message.action_id;
  record->id_rule = message.rule_id;
  record->id_thread = message.thread_id;
  record->id_module = message.module_id;
  // Clients know three states; a delivered message is a finished one without an error.
  record->process = std::min(message.process, out_process::kFinished);
  record->errcode = message.errcode;
  record->errmsg = Utf16FromUtf8(message.errmsg);
  // kNoHandle becomes 0; any other handle is narrowed to 8 bits.
  record->handle = message.handle == kNoHandle ? 0 : static_cast<std::uint8_t>(message.handle);
  record->direct = sms_direct::kOutgoing;
  record->time = DayCountToSystemTime(message.time_created);
  // sc_time falls back from done, to sent, to created. A message only queued therefore shows the
  // same time twice.
  const double handled = message.time_done.value_or(message.time_sent.value_or(message.time_created));
  record->sc_time = DayCountToSystemTime(handled);
  return record;
}

std::unique_ptr<CSMSMessage> DeliveredRecord(const IncomingMessage& message, int32_t user_id) {
  auto record = std::make_unique<CSMSMessage>();
  record->id = static_cast<std::int32_t>(message.id);
  record->id_user = user_id;
  record->type = sms_type::kDeliver;
  record->direct = sms_direct::kIncoming;
  record->phone = Utf16FromUtf8(message.phone);
  record->sms_text = Utf16FromUtf8(message.text);
  record->sc_phone = Utf16FromUtf8(message.sc_phone);
  record->group_id = message.group_id;
  record->group_count = message.group_count;
  record->group_index = message.group_index;
  record->id_thread = message.thread_id;
  record->id_module = message.module_id;
  record->id_rule = message.rule_id;
  record->time = DayCountToSystemTime(message.time_received);
  // A missing service-centre time falls back to the time the message was received.
  record->sc_time = DayCountToSystemTime(message.sc_time.value_or(message.time_received));
  return record;
}

OutgoingMessage SubmittedMessage(const CSMSMessage& record, int32_t user_id) {
  OutgoingMessage message;
  message.user_id = user_id;
  // The trimmed phone matches CheckParts, which rejects phones that are blank after trimming.
  message.phone = TrimBlanks(Utf8FromUtf16(record.phone));
  message.text = Utf8FromUtf16(record.sms_text);
  message.group_id = record.group_id;
  message.group_count = record.group_count;
  message.group_index = record.group_index;
  message.origin = MessageOrigin::Client;
  return message;
}
