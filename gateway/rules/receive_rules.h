// The receive rules as the gateway applies them to a received message: which rules fire,
// the users the message is delivered to and the actions it runs.
#pragma once

#include <cstdint>
#include <vector>

#include "gateway/common/config_snapshot.h"
#include "gateway/common/message_records.h"

/// What the receive rules decided for one message.
struct ReceiveDecision {
  std::vector<int32_t> rule_ids;    // the rules that fired, by ID; empty when none did
  std::vector<int32_t> user_ids;    // each user linked to one of them, once, in rule order
  std::vector<int32_t> action_ids;  // each enabled action of one of them, once, in rule order

  /// The rule recorded as having handled the message: the first that fired, or 0.
  int32_t HandlingRule() const { return rule_ids.empty() ? 0 : rule_ids.front(); }
};

/// Applies the receive rules of a configuration snapshot.
///
/// A rule fires for a message when it is enabled, linked to the module that received the
/// message, the sender's number starts with its prefix and the text contains its body
/// (both compared exactly, case included; "*" or an empty condition matches anything).
/// Every such rule fires. The default rule 1 fires only when no other did, and like the
/// others only when it is enabled and linked to the module, so that taking a module out of
/// the default rule in the configuration utility means what it says. The message goes to
/// every linked user, switched on or not (a disabled account keeps its messages for when it
/// is switched on again); only enabled actions run.
class ReceiveRules {
 public:
  /// Takes what it needs from `config`; keeps no reference to it.
  explicit ReceiveRules(const GatewayConfig& config);

  /// The decision for `message` (its phone, text and module_id are looked at).
  ReceiveDecision Apply(const IncomingMessage& message) const;

 private:
  bool Fires(const RuleConfig& rule, const IncomingMessage& message) const;
  void Collect(const RuleConfig& rule, ReceiveDecision* decision) const;

  std::vector<RuleConfig> rules_;  // by ID, rule 1 first
  std::vector<int32_t> enabled_actions_;
};
