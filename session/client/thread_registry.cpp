/*
 * Keeps one process-wide list of worker-thread pointers, ordered by number and guarded by one
 * mutex, so that any thread can reach another by its number or reach all of them. The list does
 * not own the threads. CWorkThread adds itself once it has started and removes itself in Finish.
 * Because records are queued while the registry lock is held, the registry lock is always taken
 * before a thread's queue lock.
 */
#include "session/client/thread_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "session/client/work_thread.h"

namespace {

struct Registry {
  std::mutex lock;
  std::vector<CWorkThread*> threads;  // sorted by number
};

// The function-local static is built on first use, and C++ makes that first construction
// thread-safe.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool NumberBelow(const CWorkThread* thread, std::uint32_t number) { return thread->Number() < number; }

}  // namespace

void RegisterThread(CWorkThread& thread) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto& threads = registry.threads;
  // upper_bound puts a duplicate number after the entries already there. With numbers [3,5,5], a
  // new 5 goes to index 3, and a lookup of 5 still finds index 1.
  auto at = std::upper_bound(threads.begin(), threads.end(), thread.Number(),
                             [](std::uint32_t number, const CWorkThread* t) { return number < t->Number(); });
  threads.insert(at, &thread);
}

void UnregisterThread(CWorkThread& thread) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::erase(registry.threads, &thread);
}

bool QueueToRegisteredThread(std::uint32_t number, RecordPtr record) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto& threads = registry.threads;
  // lower_bound lands on the first entry whose number is not below `number`. The check on the next
  // line rejects a neighbour with a different number.
  auto at = std::lower_bound(threads.begin(), threads.end(), number, NumberBelow);
  if (at == threads.end() || (*at)->Number() != number) return false;
  (*at)->QueueRecord(std::move(record));
  return true;
}

void BroadcastEndNotice(std::uint32_t number) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  for (CWorkThread* thread : registry.threads) {
    // Each thread gets its own record, because each queue takes ownership of the pointer it is
    // given.
    auto record = std::make_unique<SessionEndedRecord>();
    record->number = number;
    thread->QueueRecord(std::move(record));
  }
}
