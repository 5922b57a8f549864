// The send rules as the gateway applies them: the rule with the longest prefix of the
// recipient's number among the user's own rules and the default rule picks the modules, and
// the first of them that can send now takes the message.
#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "gateway/common/config_snapshot.h"
#include "gateway/rules/send_routing.h"

/// Routes by the send rules of a configuration snapshot.
///
/// Only the winning rule's modules are tried. When none of them can send now (its devices
/// are down or switched off, its modules disabled) the message waits in the queue, and the
/// send time-out finishes it if that lasts: a rule usually exists to keep numbers on one
/// operator's SIM cards, and falling back to another rule's modules would break that.
class RuleSendRouter : public SendRouter {
 public:
  /// Takes what it needs from `config`; the router does not keep a reference to it.
  explicit RuleSendRouter(const GatewayConfig& config);

  /// The first usable module of the winning rule for `message`, in ORDER_NUM order:
  /// enabled, not blank, of an enabled device that `devices` reports connected. Nothing
  /// when no rule matches or none of its modules can send now.
  std::optional<ModuleChoice> Choose(const OutgoingMessage& message,
                                     const DeviceAvailability& devices) const override;

  /// The ID of the rule that decides for a message of user `user_id` to `phone`: among the
  /// enabled rules linked to the user and the enabled default rule 1, the longest prefix
  /// the number starts with ("*" and an empty prefix match any number but lose to any real
  /// prefix; on a tie the user's own rule wins over rule 1, then the lower ID). Nothing
  /// when no enabled rule matches.
  std::optional<int32_t> WinningRule(int32_t user_id, std::string_view phone) const;

 private:
  // A module as routing needs it.
  struct RoutedModule {
    int32_t thread_id = 0;
    int32_t num = 0;
    bool usable = false;  // module enabled on an enabled device
  };

  std::vector<RuleConfig> rules_;                   // enabled send rules only
  std::map<int32_t, std::vector<int32_t>> rules_of_user_;  // user ID to its enabled rules' IDs
  std::map<int32_t, RoutedModule> modules_;         // by module ID; blank ones absent
};
