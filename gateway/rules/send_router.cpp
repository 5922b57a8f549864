#include "gateway/rules/send_router.h"

#include <algorithm>

#include "configdb/config_records.h"

namespace {

// How well a rule's prefix fits a number: nothing when it does not match, else the number
// of characters it pins down ("*" and an empty prefix pin none).
std::optional<size_t> PrefixFit(std::string_view prefix, std::string_view phone) {
  if (prefix == kAnyText) return 0;
  if (!phone.starts_with(prefix)) return std::nullopt;
  return prefix.size();
}

// The order of candidates: longer prefix first, then a rule of the user's own before the
// default rule, then the lower ID.
struct Candidate {
  size_t fit = 0;
  bool is_default = false;
  int32_t id = 0;

  bool BetterThan(const Candidate& other) const {
    if (fit != other.fit) return fit > other.fit;
    if (is_default != other.is_default) return !is_default;
    return id < other.id;
  }
};

}  // namespace

RuleSendRouter::RuleSendRouter(const GatewayConfig& config) {
  for (const DeviceConfig& device : config.devices) {
    for (const ModuleConfig& module : device.modules) {
      modules_[module.id] = {device.thread_id, module.num, device.enabled && module.enabled};
    }
  }
  for (const RuleConfig& rule : config.send_rules) {
    if (!rule.enabled) continue;
    rules_.push_back(rule);
    for (int32_t user_id : rule.user_ids) rules_of_user_[user_id].push_back(rule.id);
  }
}

std::optional<int32_t> RuleSendRouter::WinningRule(int32_t user_id,
                                                   std::string_view phone) const {
  const auto own = rules_of_user_.find(user_id);
  std::optional<Candidate> best;
  for (const RuleConfig& rule : rules_) {
    const bool is_default = rule.id == kReservedRowId;
    const bool linked = own != rules_of_user_.end() &&
                        std::count(own->second.begin(), own->second.end(), rule.id) != 0;
    if (!is_default && !linked) continue;
    const std::optional<size_t> fit = PrefixFit(rule.prefix, phone);
    if (!fit) continue;
    // Rule 1 linked to the user explicitly is still the default rule.
    const Candidate candidate{*fit, is_default, rule.id};
    if (!best || candidate.BetterThan(*best)) best = candidate;
  }
  if (!best) return std::nullopt;
  return best->id;
}

std::optional<ModuleChoice> RuleSendRouter::Choose(const OutgoingMessage& message,
                                                   const DeviceAvailability& devices) const {
  const std::optional<int32_t> rule_id = WinningRule(message.user_id, message.phone);
  if (!rule_id) return std::nullopt;
  const auto rule = std::find_if(rules_.begin(), rules_.end(),
                                 [&](const RuleConfig& r) { return r.id == *rule_id; });
  for (int32_t module_id : rule->module_ids) {
    const auto module = modules_.find(module_id);
    if (module == modules_.end() || !module->second.usable) continue;
    if (!devices.IsConnected(module->second.thread_id)) continue;
    return ModuleChoice{module->second.thread_id, module_id, module->second.num, *rule_id};
  }
  return std::nullopt;
}
