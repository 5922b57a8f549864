// Reassembly of long received messages from their parts: which waiting parts make a whole
// message now, and which have waited long enough to be delivered as they are.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gateway/common/message_records.h"

/// One long message put together, and the stored parts it replaces.
struct JoinedMessage {
  IncomingMessage message;
  std::vector<int64_t> part_ids;
};

/// What to do with the waiting parts now. Parts named in neither list keep waiting.
struct JoinPlan {
  std::vector<JoinedMessage> joined;  // for MessageStore::JoinParts
  std::vector<int64_t> released;      // for MessageStore::ReleaseParts
};

/// Decides over the waiting `parts` at `now` (a day count, local time, like their
/// time_received).
///
/// Parts belong together when they came from the same sender with the same group_id and
/// group_count to the same module (hence the same device): a long message always reaches
/// one SIM card, and the 8-bit reference alone would mix two messages a sender sent to two
/// of our numbers at once.
///
/// A group holding every index from 1 to group_count becomes one message: the texts in
/// index order, the earliest sc_time and time_received, the sender and service centre of
/// part 1, group fields 0, ready for the rules. A second copy of an index with the same
/// text is a repeat and is dropped with the join; a copy with another text belongs to a
/// later message with the same reference and keeps waiting. A group still incomplete when
/// its oldest part has waited `concat_timeout_seconds` (at once for 0) is released, every
/// part as it is with its group_index kept. Parts that cannot belong to any message (index
/// 0, index above the count, count below 2) are released at once.
JoinPlan PlanJoins(std::span<const IncomingMessage> parts, double now,
                   int32_t concat_timeout_seconds);
