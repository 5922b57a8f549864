// Between the gateway's message rows and the records its clients read and write: the state of
// an outgoing message, a message delivered to a user, and a part a client asks to send.
#pragma once

#include <cstdint>
#include <memory>

#include "core/sms_message.h"
#include "gateway/common/message_records.h"

/// The state record of `message` for SMS_SEND_STAT: outgoing (`direct` 0) with every field
/// the row holds; `time` is when it was queued, `sc_time` when it was last handled.
std::unique_ptr<CSMSMessage> StateRecord(const OutgoingMessage& message);

/// The record of `message` delivered to user `user_id`, for SMS_RECV: received (`type` 1,
/// `direct` 1), its parts' group fields kept.
std::unique_ptr<CSMSMessage> DeliveredRecord(const IncomingMessage& message, int32_t user_id);

/// The outgoing message of user `user_id` that the client's part `record` asks for: its
/// phone without surrounding blanks, its text and group fields.
OutgoingMessage SubmittedMessage(const CSMSMessage& record, int32_t user_id);
