// The process's single log sink: the log thread while it runs. Without one, diagnostic
// lines are discarded.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/client/session_record.h"

class CWorkThread;

/// Makes `sink` the log sink (nullptr: none). The caller keeps `sink` alive until it has
/// been replaced; replacing waits for a line being handed over to the old sink.
void SetLogSink(CWorkThread* sink);

/// Hands a log line stamped with the local time to the log sink, or discards it.
void PostLogLine(std::uint8_t level, std::uint32_t thread_number, std::u16string_view thread_name,
                 std::u16string_view text);
