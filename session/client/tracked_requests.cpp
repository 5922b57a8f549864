/*
 * Hands out transaction numbers to outgoing requests and keeps a copy of each, keyed by number,
 * until the reply that ends it.
 */
#include "session/client/tracked_requests.h"

namespace {
// Numbers 0 and 1 are never handed out: 0 marks an untracked packet.
constexpr std::uint32_t kFirstTransactionNO = 2;
}  // namespace

std::uint32_t TrackedRequests::Track(Packet& request) {
  // After 0xFFFFFFFF the counter goes back to 2, so 0 and 1 are skipped. From the default 1 the
  // first number is 2.
  last_number_ = last_number_ == UINT32_MAX ? kFirstTransactionNO : last_number_ + 1;
  request.header.TransactionNO = last_number_;
  kept_.insert_or_assign(last_number_, request);
  return last_number_;
}

std::optional<Packet> TrackedRequests::Match(const PacketHeader& reply) {
  const auto found = kept_.find(reply.TransactionNO);
  if (found == kept_.end()) return std::nullopt;
  // A reply that is not final returns a copy and keeps the request for later replies.
  if (reply.FinalReply != 1) return found->second;
  Packet request = std::move(found->second);
  kept_.erase(found);
  return request;
}
