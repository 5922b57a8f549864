// The process-wide list of numbered worker threads, so that a session can pass a signal to a
// thread by its number and tell every thread that a connection has ended or a send failed.
#pragma once

#include <cstdint>

#include "session/client/session_record.h"

class CWorkThread;

/// Enters `thread` under its number (above 0). A second thread with the same number
/// replaces nothing: lookups find whichever was entered first.
void RegisterThread(CWorkThread& thread);

/// Removes `thread` from the list; nothing happens when it is not there.
void UnregisterThread(CWorkThread& thread);

/// Queues `record` on the registered thread numbered `number`. Returns false (and drops
/// the record) when no such thread is registered.
bool QueueToRegisteredThread(std::uint32_t number, RecordPtr record);

/// Queues a kind 4 record carrying `number` on every registered thread: a session number
/// when a connection ended, a notify number when a send failed.
void BroadcastEndNotice(std::uint32_t number);
