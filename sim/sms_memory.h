// The modem's message memory: numbered slots from 1, each empty or holding one PDU with
// its GSM 07.05 status.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sim/pdu_writer.h"

/// Message status as AT+CMGL and AT+CMGR report it in PDU mode.
enum class SmsStatus : int {
  kReceivedUnread = 0,
  kReceivedRead = 1,
  kStoredUnsent = 2,
  kStoredSent = 3,
};

/// One stored message.
struct StoredMessage {
  SmsStatus status = SmsStatus::kReceivedUnread;
  StoredPdu pdu;
};

class SmsMemory {
 public:
  /// A memory of `capacity` empty slots.
  explicit SmsMemory(std::size_t capacity) : slots_(capacity) {}

  std::size_t Capacity() const { return slots_.size(); }
  std::size_t Used() const;
  std::size_t Free() const { return Capacity() - Used(); }

  /// Stores `message` in the lowest free slot; returns its index, or nothing when full.
  std::optional<int> Store(StoredMessage message);

  /// The message at `index`, nullptr for an empty slot or an index out of range.
  StoredMessage* At(int index);

  /// Empties slot `index`; false when it was out of range or empty.
  bool Delete(int index);

  /// Indices of the occupied slots, in order.
  std::vector<int> Indices() const;

  /// Whether `index` names a slot.
  bool InRange(int index) const { return index >= 1 && static_cast<std::size_t>(index) <= slots_.size(); }

 private:
  std::vector<std::optional<StoredMessage>> slots_;
};
