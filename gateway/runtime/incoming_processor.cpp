/*
 * Runs the received side of one messages round in two steps over the calling thread's store. First
 * the waiting parts of long messages are planned, and then either joined into one message each or
 * released as they are. Then up to a batch of ready messages is taken from the store. For each one
 * the receive rules are applied, the deliveries are stored, and the rules' actions are handed to
 * the ActionRunner.
 */
#include "gateway/runtime/incoming_processor.h"

#include "core/printable_text.h"
#include "gateway/rules/message_joiner.h"

namespace {

// At most this many ready messages are handled per round; any others stay ready for the next
// Process call.
constexpr int kReadyBatch = 100;

}  // namespace

IncomingProcessor::IncomingProcessor(MessageStore& store, const GatewayConfig& config,
                                     ActionRunner& actions, GatewayLog& log)
    : store_(store), config_(config), rules_(config), actions_(actions), log_(log) {}

bool IncomingProcessor::Process(DbError* error) {
  // The && stops at a failed join, so the rules are not applied in that round; when joining
  // succeeds, the joined and released messages can be among those LoadReady returns.
  return JoinWaitingParts(error) && ApplyRules(error);
}

bool IncomingProcessor::JoinWaitingParts(DbError* error) {
  std::vector<IncomingMessage> parts;
  if (!store_.LoadWaitingParts(&parts, error)) return false;
  if (parts.empty()) return true;
  // The plan is made from the current local day count and SMSRecvConcatTimeout; its joined groups
  // are stored first, then its released parts.
  JoinPlan plan = PlanJoins(parts, LocalDayCountNow(),
                            config_.parameters.recv_concat_timeout);
  for (JoinedMessage& joined : plan.joined) {
    if (!store_.JoinParts(joined.part_ids, joined.message, error)) return false;
  }
  if (!plan.released.empty()) {
    log_.Warning("messages", std::to_string(plan.released.size()) +
                                 " part(s) of long messages are delivered as they are: the "
                                 "other parts did not arrive in time");
    if (!store_.ReleaseParts(plan.released, error)) return false;
  }
  return true;
}

bool IncomingProcessor::ApplyRules(DbError* error) {
  std::vector<IncomingMessage> ready;
  if (!store_.LoadReady(kReadyBatch, &ready, error)) return false;
  for (const IncomingMessage& message : ready) {
    const ReceiveDecision decision = rules_.Apply(message);
    // The deliveries are stored before any action is submitted; if storing fails, the method
    // returns at once and neither this message's actions nor any later message's run in this
    // round.
    if (!store_.Deliver(message.id, decision.HandlingRule(), decision.user_ids, error)) {
      return false;
    }
    log_.Info("messages", "message " + std::to_string(message.id) + " from " + PrintableText(message.phone) +
                              " delivered to " + std::to_string(decision.user_ids.size()) +
                              " user(s)");
    for (int32_t action_id : decision.action_ids) {
      // Action IDs missing from the configuration snapshot are skipped without a log line; this
      // code does not check the action's enabled flag.
      if (const ActionConfig* action = config_.FindAction(action_id)) {
        actions_.Submit(ActionJob{*action, message, MessageOrigin::Action});
      }
    }
  }
  return true;
}
