/*
 * Decides, from the waiting parts of long messages, which to join and which to release as they
 * are. PlanJoins orders the parts by ID and releases at once those whose group fields cannot form
 * a message. It buckets the rest by thread, module, sender, reference and count. Decide then sorts
 * each bucket into index slots: a bucket with every slot filled becomes one joined message listing
 * all the part IDs it replaces. An incomplete bucket is released whole once its oldest part has
 * waited the time-out. Parts in neither list keep waiting.
 */
#include "gateway/rules/message_joiner.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

namespace {

// Day counts are fractional days, so a difference multiplied by this gives milliseconds.
constexpr double kMillisecondsPerDay = 86'400'000.0;

// What ties the parts of one long message together.
using GroupKey = std::tuple<int32_t, int32_t, std::string, uint8_t, uint8_t>;

GroupKey KeyOf(const IncomingMessage& part) {
  return {part.thread_id, part.module_id, part.phone, part.group_id, part.group_count};
}

bool CanBelongToMessage(const IncomingMessage& part) {
  return part.group_count >= 2 && part.group_index >= 1 && part.group_index <= part.group_count;
}

bool WaitedLongEnough(double oldest, double now, int32_t concat_timeout_seconds) {
  // Example: a time-out of 300 needs 300000 ms; oldest at 0 s and now at 299 s gives 299000, so
  // the group keeps waiting. With a time-out of 0 any now not before the oldest part is enough.
  const auto waited_ms = std::llround((now - oldest) * kMillisecondsPerDay);
  return waited_ms >= static_cast<long long>(concat_timeout_seconds) * 1000;
}

// The parts of one group sorted out: the first copy of each index and the repeats of those
// copies. A copy with another text is left out: it belongs to a later message.
struct SortedGroup {
  std::vector<const IncomingMessage*> by_index;  // [group_index - 1], null when missing
  std::vector<int64_t> repeats;

  bool Complete() const {
    return std::none_of(by_index.begin(), by_index.end(), [](auto* part) { return !part; });
  }
};

SortedGroup SortGroup(const std::vector<const IncomingMessage*>& parts) {
  SortedGroup group;
  // Every part of a group shares group_count, since it is part of the key, and CanBelongToMessage
  // already kept each index within 1..count, so every slot index below is in range.
  group.by_index.assign(parts.front()->group_count, nullptr);
  for (const IncomingMessage* part : parts) {
    const IncomingMessage*& slot = group.by_index[part->group_index - 1];
    // Parts arrive in ID order, so each slot holds the lowest-ID copy of its index.
    if (!slot) {
      slot = part;
    } else if (slot->text == part->text) {
      group.repeats.push_back(part->id);
    }
  }
  return group;
}

JoinedMessage Join(const SortedGroup& group) {
  JoinedMessage joined;
  // Join is only reached for complete groups, so the first slot is non-null.
  const IncomingMessage& first = *group.by_index.front();
  IncomingMessage& message = joined.message;
  message.phone = first.phone;
  message.sc_phone = first.sc_phone;
  message.thread_id = first.thread_id;
  message.module_id = first.module_id;
  message.time_received = first.time_received;
  message.state = in_state::kReady;
  for (const IncomingMessage* part : group.by_index) {
    message.text += part->text;
    message.time_received = std::min(message.time_received, part->time_received);
    // Parts without sc_time are skipped; the joined sc_time stays empty only if no part has one.
    if (part->sc_time && (!message.sc_time || *part->sc_time < *message.sc_time)) {
      message.sc_time = part->sc_time;
    }
    joined.part_ids.push_back(part->id);
  }
  // Repeats follow the parts in index order, e.g. slots 1 and 4 then repeat 2.
  joined.part_ids.insert(joined.part_ids.end(), group.repeats.begin(), group.repeats.end());
  return joined;
}

void Decide(const std::vector<const IncomingMessage*>& parts, double now,
            int32_t concat_timeout_seconds, JoinPlan* plan) {
  const SortedGroup group = SortGroup(parts);
  if (group.Complete()) {
    plan->joined.push_back(Join(group));
    return;
  }
  // The oldest time covers every part of the bucket, including copies with other texts, and they
  // are all released together.
  double oldest = parts.front()->time_received;
  for (const IncomingMessage* part : parts) oldest = std::min(oldest, part->time_received);
  if (!WaitedLongEnough(oldest, now, concat_timeout_seconds)) return;
  for (const IncomingMessage* part : parts) plan->released.push_back(part->id);
}

}  // namespace

JoinPlan PlanJoins(std::span<const IncomingMessage> parts, double now,
                   int32_t concat_timeout_seconds) {
  JoinPlan plan;
  std::vector<const IncomingMessage*> in_arrival_order;
  for (const IncomingMessage& part : parts) in_arrival_order.push_back(&part);
  // ID order makes the first copy of an index the earliest stored one and keeps each bucket's
  // parts in that order.
  std::sort(in_arrival_order.begin(), in_arrival_order.end(),
            [](auto* a, auto* b) { return a->id < b->id; });

  // A std::map visits buckets in key order, so the plan comes out the same for the same input.
  std::map<GroupKey, std::vector<const IncomingMessage*>> groups;
  for (const IncomingMessage* part : in_arrival_order) {
    if (CanBelongToMessage(*part)) {
      groups[KeyOf(*part)].push_back(part);
    } else {
      plan.released.push_back(part->id);
    }
  }
  for (const auto& [key, members] : groups) Decide(members, now, concat_timeout_seconds, &plan);
  return plan;
}
