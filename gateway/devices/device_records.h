// Between the gateway's message rows and the records an agent reads and writes.
#pragma once

#include <memory>

#include "core/sms_message.h"
#include "gateway/common/message_records.h"
#include "gateway/rules/send_routing.h"

/// The record the agent sends for `message` through the module `choice` names: outgoing
/// (`direct` 0), not yet processed, with the gateway's identifiers.
std::unique_ptr<CSMSMessage> OutgoingRecord(const OutgoingMessage& message,
                                            const ModuleChoice& choice);

/// The received message of record `record` (type 1), taken at `received` (a day count) by
/// module `module_id` of device `thread_id`.
IncomingMessage IncomingFromRecord(const CSMSMessage& record, int32_t thread_id,
                                   int32_t module_id, double received);
