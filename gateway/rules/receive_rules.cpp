/*
 * Applies receive rules to one message. The constructor keeps its own copy of the rules, sorted by
 * ID, and the IDs of enabled actions. Apply tests each rule with Fires. Collect gathers the ID,
 * users and enabled actions of every firing rule except the reserved one, without duplicates. The
 * reserved rule is collected only when no other rule fired.
 */
#include "gateway/rules/receive_rules.h"

#include <algorithm>
#include <string_view>

#include "configdb/config_records.h"

namespace {

// An empty condition or one equal to kAnyText places no restriction.
bool MatchesAny(std::string_view condition) { return condition.empty() || condition == kAnyText; }

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Linear search keeps first-seen order and drops duplicates; lists are expected to be short.
void AddOnce(std::vector<int32_t>* ids, int32_t id) {
  if (!Contains(*ids, id)) ids->push_back(id);
}

}  // namespace

ReceiveRules::ReceiveRules(const GatewayConfig& config) : rules_(config.recv_rules) {
  std::sort(rules_.begin(), rules_.end(),
            [](const RuleConfig& a, const RuleConfig& b) { return a.id < b.id; });
  for (const ActionConfig& action : config.actions) {
    if (action.enabled) enabled_actions_.push_back(action.id);
  }
}

bool ReceiveRules::Fires(const RuleConfig& rule, const IncomingMessage& message) const {
  if (!rule.enabled || !Contains(rule.module_ids, message.module_id)) return false;
  const bool sender_fits = MatchesAny(rule.prefix) || message.phone.starts_with(rule.prefix);
  const bool text_fits =
      MatchesAny(rule.body) || message.text.find(rule.body) != std::string::npos;
  return sender_fits && text_fits;
}

void ReceiveRules::Collect(const RuleConfig& rule, ReceiveDecision* decision) const {
  decision->rule_ids.push_back(rule.id);
  for (int32_t user_id : rule.user_ids) AddOnce(&decision->user_ids, user_id);
  for (int32_t action_id : rule.action_ids) {
    // An action linked to a rule but disabled, or not in the configuration, is skipped.
    if (Contains(enabled_actions_, action_id)) AddOnce(&decision->action_ids, action_id);
  }
}

ReceiveDecision ReceiveRules::Apply(const IncomingMessage& message) const {
  ReceiveDecision decision;
  const RuleConfig* fallback = nullptr;
  for (const RuleConfig& rule : rules_) {
    if (!Fires(rule, message)) continue;
    // The reserved rule is only remembered here, so the emptiness test below sees only the other
    // rules.
    if (rule.id == kReservedRowId) {
      fallback = &rule;
    } else {
      Collect(rule, &decision);
    }
  }
  if (decision.rule_ids.empty() && fallback) Collect(*fallback, &decision);
  return decision;
}
