/*
 * Implements the slot memory over a vector of optionals. Slot numbers seen by callers run from 1
 * and sit at vector position number minus one. Used and Indices scan every slot, Store takes the
 * first empty one, and At guards each lookup so the other methods can index without rechecking.
 */
#include "sim/sms_memory.h"

#include <algorithm>

std::size_t SmsMemory::Used() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& slot) { return slot.has_value(); }));
}

std::optional<int> SmsMemory::Store(StoredMessage message) {
  const auto free = std::find_if(slots_.begin(), slots_.end(),
                                 [](const auto& slot) { return !slot.has_value(); });
  if (free == slots_.end()) return std::nullopt;
  *free = std::move(message);
  // Turns the iterator into a 1-based slot number: with slots 1 and 2 taken, position 2 is free
  // and Store returns 3.
  return static_cast<int>(free - slots_.begin()) + 1;
}

StoredMessage* SmsMemory::At(int index) {
  // InRange is tested first, so slots_[index - 1] is only read for 1..Capacity; index 0 never
  // reaches position -1.
  if (!InRange(index) || !slots_[index - 1]) return nullptr;
  return &*slots_[index - 1];
}

bool SmsMemory::Delete(int index) {
  // Reuses At for the range and occupancy checks, so out-of-range and empty slots both give false
  // and change nothing.
  if (At(index) == nullptr) return false;
  slots_[index - 1].reset();
  return true;
}

std::vector<int> SmsMemory::Indices() const {
  std::vector<int> indices;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) indices.push_back(static_cast<int>(i) + 1);
  return indices;
}
