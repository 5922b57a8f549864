/*
 * Checks TrackedRequests on its own. Track numbers a request, writes the number into the request's
 * TransactionNO and keeps the request. Match finds the kept request from a CMD_REPLY header's
 * TransactionNO, and a reply marked final also forgets it. Numbers start at 2 and wrap from
 * 0xFFFFFFFF back to 2.
 */
#include "session/client/tracked_requests.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "session/session_commands.h"

namespace {

Packet Request(std::uint8_t marker) {
  Packet request;
  request.header.CommandClass = CLASS_DATA;
  request.header.Command = SMS_SEND;
  request.payload = {marker};
  return request;
}

PacketHeader Reply(std::uint32_t transaction, bool final_reply) {
  PacketHeader reply;
  reply.CommandClass = CLASS_KERNEL;
  reply.Command = CMD_REPLY;
  reply.TransactionNO = transaction;
  reply.FinalReply = final_reply ? 1 : 0;
  return reply;
}

TEST(TrackedRequestsTest, NumbersStartAtTwoAndGrowByOne) {
  TrackedRequests tracked;
  Packet a = Request(1), b = Request(2);
  EXPECT_EQ(tracked.Track(a), 2u);
  EXPECT_EQ(a.header.TransactionNO, 2u);
  EXPECT_EQ(tracked.Track(b), 3u);
  EXPECT_EQ(b.header.TransactionNO, 3u);
}

TEST(TrackedRequestsTest, AfterTheLastNumberTheCountRestartsAtTwo) {
  // With 0xFFFFFFFE as the starting point the next number is 0xFFFFFFFF, and the one after it is
  // 2, so 0 and 1 are never handed out.
  TrackedRequests tracked(0xFFFFFFFE);
  Packet a = Request(1), b = Request(2);
  EXPECT_EQ(tracked.Track(a), 0xFFFFFFFFu);
  EXPECT_EQ(tracked.Track(b), 2u);
}

TEST(TrackedRequestsTest, RepliesComeWithTheirRequestUntilTheFinalOne) {
  TrackedRequests tracked;
  Packet a = Request(10), b = Request(20);
  tracked.Track(a);
  tracked.Track(b);

  // A reply that is not final returns the request with its number and keeps it, so Count stays 2.
  auto first = tracked.Match(Reply(3, false));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload, std::vector<std::uint8_t>{20});
  EXPECT_EQ(first->header.TransactionNO, 3u);
  EXPECT_EQ(tracked.Count(), 2u);

  ASSERT_TRUE(tracked.Match(Reply(3, true)));
  EXPECT_EQ(tracked.Count(), 1u);
  EXPECT_FALSE(tracked.Match(Reply(3, false)));  // dropped after its final reply
  EXPECT_TRUE(tracked.Match(Reply(2, true)));
}

TEST(TrackedRequestsTest, ReplyNamingNoKeptRequestMatchesNothing) {
  TrackedRequests tracked;
  Packet a = Request(1);
  tracked.Track(a);
  // 0 and 1 are never handed out and 3 is not yet handed out; none of these matches, and nothing
  // kept is removed.
  for (const std::uint32_t number : {0u, 1u, 3u}) EXPECT_FALSE(tracked.Match(Reply(number, true))) << number;
  EXPECT_EQ(tracked.Count(), 1u);
}

}  // namespace
