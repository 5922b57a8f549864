// The sender's conversation with the service: one connection, the send and stat requests,
// and what each reply prints.
#pragma once

#include <chrono>
#include <cstdio>
#include <string_view>

#include "core/sms_list.h"
#include "push/push_options.h"

/// How the sender introduces itself to the service.
inline constexpr std::u16string_view kPushSessionName = u"CNCClient";
inline constexpr std::u16string_view kPushAppName = u"TelvanePush";
inline constexpr std::u16string_view kPushClientName = u"User";
inline constexpr std::u16string_view kPushClientTag = u"CNCK";

/// The longest wait for an event of the connection: the run's time-out in seconds.
std::chrono::milliseconds EventWait(const PushOptions& options);

/// Talks to the service named by `options.server` (terminal charset) for the run's mode:
/// sends `list` (already split, user name and password set) as SMS_SEND, asks for the queue
/// with SMS_SEND_STAT, in clear mode confirms the listed entries with SMS_SEND_CONFIRM, and
/// prints every answer, the time-out text or the unreachable text on `out`. Each wait for
/// the connection lasts at most `event_wait`.
/// Returns the exit code: kExitDone after any conversation, kExitUsageOrInput when the
/// requests cannot be built.
int Converse(const PushOptions& options, const CSMSList& list, std::FILE* out,
             std::chrono::milliseconds event_wait);
