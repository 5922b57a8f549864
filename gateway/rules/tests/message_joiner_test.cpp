/*
 * Tests PlanJoins against hand-built waiting parts. The Parts builder gives each part the next ID
 * from 1. Unless told otherwise, each part has the same sender, module 11, thread 5, reference 7
 * and a count of 3. Times are given in seconds after kDay0 and converted to day counts through
 * kSecond, and Plan does the same for the current time. The tests cover joining in index order,
 * waiting for the time-out measured from the oldest part, an immediate time-out of zero, and
 * separation by every key field. They also cover dropping repeats, keeping copies with other texts
 * waiting, releasing impossible group fields at once, and an empty input.
 */
#include "gateway/rules/message_joiner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr double kDay0 = 45292;  // 2024-01-01 00:00
// One second as a fraction of a day count, for building times from seconds.
constexpr double kSecond = 1.0 / 86400;
// The default time-out of 300 s, i.e. 300000 ms in the joiner's comparison.
constexpr int32_t kTimeout = 300;

/// Waiting parts as the device delivered them; each gets the next ID.
class Parts {
 public:
  // Arguments after index and count override one key field at a time, so a test can vary exactly
  // one field.
  Parts& Add(const char* text, uint8_t index, uint8_t count = 3, double at_second = 0,
             const char* phone = "+79161234567", uint8_t group_id = 7, int32_t module_id = 11,
             int32_t thread_id = 5) {
    IncomingMessage part;
    part.id = next_id_++;
    part.phone = phone;
    part.text = text;
    // Each index gets its own service centre number, so a test can tell that the joined message
    // took part 1's.
    part.sc_phone = "+79160000" + std::to_string(index);
    // Later arrivals get earlier network stamps: a part at 5 s gets 95 s, so the earliest sc_time
    // comes from the latest part.
    part.sc_time = kDay0 + (100 - at_second) * kSecond;  // the network stamped later parts earlier
    part.time_received = kDay0 + at_second * kSecond;
    part.thread_id = thread_id;
    part.module_id = module_id;
    part.group_id = group_id;
    part.group_count = count;
    part.group_index = index;
    part.state = in_state::kWaitingPart;
    parts_.push_back(part);
    return *this;
  }

  const std::vector<IncomingMessage>& All() const { return parts_; }

 private:
  std::vector<IncomingMessage> parts_;
  int64_t next_id_ = 1;
};

// now_second is converted the same way as the parts' times, so waits can be reasoned about in
// whole seconds.
JoinPlan Plan(const Parts& parts, double now_second, int32_t timeout = kTimeout) {
  return PlanJoins(parts.All(), kDay0 + now_second * kSecond, timeout);
}

TEST(MessageJoiner, JoinsACompleteGroupInIndexOrder) {
  Parts parts;
  // IDs 1, 2 and 3 hold indexes 3, 1 and 2, so the joined IDs read 2, 3, 1. The sc_times 98, 95
  // and 99 give 95, and the arrivals 2, 5 and 1 give 1.
  parts.Add("world", 3, 3, 2).Add("Hello, ", 1, 3, 5).Add("dear ", 2, 3, 1);
  const JoinPlan plan = Plan(parts, 10);
  ASSERT_EQ(plan.joined.size(), 1u);
  EXPECT_THAT(plan.released, IsEmpty());
  const IncomingMessage& message = plan.joined[0].message;
  EXPECT_EQ(message.text, "Hello, dear world");
  EXPECT_EQ(message.phone, "+79161234567");
  EXPECT_EQ(message.sc_phone, "+791600001");  // part 1's
  EXPECT_DOUBLE_EQ(*message.sc_time, kDay0 + 95 * kSecond);  // the earliest stamp
  EXPECT_DOUBLE_EQ(message.time_received, kDay0 + 1 * kSecond);
  EXPECT_EQ(message.thread_id, 5);
  EXPECT_EQ(message.module_id, 11);
  EXPECT_EQ(message.group_id, 0);
  EXPECT_EQ(message.group_count, 0);
  EXPECT_EQ(message.group_index, 0);
  EXPECT_EQ(message.state, in_state::kReady);
  EXPECT_EQ(message.id, 0);
  EXPECT_THAT(plan.joined[0].part_ids, ElementsAre(2, 3, 1));
}

TEST(MessageJoiner, AnIncompleteGroupWaitsUntilTheTimeOut) {
  Parts parts;
  parts.Add("a", 1, 3, 0).Add("c", 3, 3, 20);
  // Parts at 0 s and 20 s: at 299 s the oldest has waited 299000 ms, short of 300000; at 300 s the
  // >= comparison releases both.
  EXPECT_THAT(Plan(parts, 299).released, IsEmpty());
  EXPECT_THAT(Plan(parts, 299).joined, IsEmpty());
  // The oldest part decides, not the newest.
  EXPECT_THAT(Plan(parts, 300).released, UnorderedElementsAre(1, 2));
  EXPECT_THAT(Plan(parts, 300).joined, IsEmpty());
}

TEST(MessageJoiner, ATimeOutOfZeroDoesNotWait) {
  Parts parts;
  parts.Add("a", 1, 2, 0);
  // Now equals the oldest time, so the wait is 0 ms and 0 >= 0 releases the lone part.
  EXPECT_THAT(Plan(parts, 0, 0).released, ElementsAre(1));
  // A complete group is joined whatever the time-out.
  parts.Add("b", 2, 2, 0);
  EXPECT_EQ(Plan(parts, 0, 0).joined.size(), 1u);
}

TEST(MessageJoiner, KeepsDifferentMessagesApart) {
  Parts parts;
  // Only A1 and A2 share every key field; each other part differs in exactly one. After just 1 s
  // none of their one-part groups is released.
  parts.Add("A1", 1, 2, 0, "+7001")
      .Add("B1", 1, 2, 0, "+7002")                  // another sender
      .Add("C1", 1, 2, 0, "+7001", 8)               // another reference
      .Add("D1", 1, 3, 0, "+7001")                  // another count
      .Add("E1", 1, 2, 0, "+7001", 7, 12)           // another module of the device
      .Add("F1", 1, 2, 0, "+7001", 7, 11, 6)        // another device
      .Add("A2", 2, 2, 0, "+7001");
  const JoinPlan plan = Plan(parts, 1);
  ASSERT_EQ(plan.joined.size(), 1u);
  EXPECT_EQ(plan.joined[0].message.text, "A1A2");
  EXPECT_THAT(plan.joined[0].part_ids, ElementsAre(1, 7));
  EXPECT_THAT(plan.released, IsEmpty());
}

TEST(MessageJoiner, DropsRepeatedPartsAndKeepsOtherTextsWaiting) {
  Parts parts;
  // ID 1 fills slot 1, ID 2 repeats its text, ID 3 has other text and ID 4 fills slot 2, giving
  // joined IDs 1, 4, then repeat 2.
  parts.Add("one ", 1, 2, 0)
      .Add("one ", 1, 2, 1)       // the device delivered part 1 twice
      .Add("uno ", 1, 2, 2)       // part 1 of a later message with the same reference
      .Add("two", 2, 2, 3);
  const JoinPlan plan = Plan(parts, 4);
  ASSERT_EQ(plan.joined.size(), 1u);
  EXPECT_EQ(plan.joined[0].message.text, "one two");
  EXPECT_THAT(plan.joined[0].part_ids, ElementsAre(1, 4, 2));
  EXPECT_THAT(plan.released, IsEmpty());  // part 3 keeps waiting for its own second part
}

TEST(MessageJoiner, ReleasesPartsThatCannotBelongToAMessageAtOnce) {
  Parts parts;
  // IDs 1 to 3 cannot belong to any message and go out at once, while ID 4 is valid but incomplete
  // and keeps waiting under the 300 s time-out.
  parts.Add("index zero", 0, 3).Add("index above count", 4, 3).Add("count one", 1, 1)
      .Add("fine", 1, 3);
  const JoinPlan plan = Plan(parts, 0);
  EXPECT_THAT(plan.released, UnorderedElementsAre(1, 2, 3));
  EXPECT_THAT(plan.joined, IsEmpty());
}

TEST(MessageJoiner, NothingWaitingGivesNothingToDo) {
  // With no parts, both the grouping and the release steps have nothing to do.
  const JoinPlan plan = Plan(Parts{}, 0);
  EXPECT_THAT(plan.joined, IsEmpty());
  EXPECT_THAT(plan.released, IsEmpty());
}

}  // namespace
