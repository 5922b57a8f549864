/*
 * Checks RuleSendRouter, which first picks one winning send rule for a user and phone, then picks
 * a module from that rule alone. WinningRule considers enabled rules that name the user, plus rule
 * 1, which names no user, and keeps the longest prefix that starts the phone. When prefixes tie,
 * the user's own rule beats the default. Choose walks the winner's module list in order and takes
 * the first module that exists, is enabled, and sits on an enabled, connected device.
 */
#include "gateway/rules/send_router.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

RuleConfig SendRule(int32_t id, const char* prefix, std::vector<int32_t> modules,
                    std::vector<int32_t> users, bool enabled = true) {
  // Send rules use only prefix, modules and users here, so body and actions stay empty.
  return {id, "rule " + std::to_string(id), prefix, "", enabled, std::move(modules),
          std::move(users), {}};
}

// Device 10 (modules 101, 102, and 103 switched off), device 20 (module 201), device 30
// switched off (module 301). User 5 has rules 2 and 3, user 7 rule 3 and a catch-all of its
// own, user 8 only a disabled rule.
GatewayConfig RoutingConfig() {
  GatewayConfig config;
  // A device is built from its thread ID, name and enabled flag, then its modules as {ID, number,
  // enabled}.
  config.devices = {
      {10, "Modem A", true, "", "", {{101, 1, true}, {102, 2, true}, {103, 3, false}}},
      {20, "Modem B", true, "", "", {{201, 1, true}}},
      {30, "Modem C", false, "", "", {{301, 1, true}}},
  };
  config.send_rules = {
      SendRule(1, "*", {201, 101}, {}),
      SendRule(2, "+7916", {999, 103, 301, 102, 201}, {5}),
      SendRule(3, "+79", {101}, {5, 7}),
      SendRule(4, "*", {102}, {7}),
      SendRule(5, "+44", {201}, {8}, false),
  };
  return config;
}

OutgoingMessage To(const char* phone, int32_t user_id) {
  OutgoingMessage message;
  message.phone = phone;
  message.user_id = user_id;
  return message;
}

struct WinnerCase {
  const char* what;
  int32_t user_id;
  const char* phone;
  std::optional<int32_t> rule;
};

TEST(RuleSendRouter, TheLongestMatchingPrefixWins) {
  const RuleSendRouter router(RoutingConfig());
  // For user 5 and "+7916…", rule 2's five-character prefix beats rule 3's "+79" and the default's
  // "*". For user 7 and "+4420…", rules 1 and 4 are both "*", and rule 4 wins because it names the
  // user.
  const WinnerCase cases[] = {
      {"longest of the user's prefixes", 5, "+79161234567", 2},
      {"a shorter prefix of the user's", 5, "+79031234567", 3},
      {"no prefix of the user's fits: the default", 5, "+4420123456", 1},
      {"another user's rule does not apply", 6, "+79161234567", 1},
      {"the user's own catch-all beats the default's", 7, "+4420123456", 4},
      {"a real prefix beats the user's catch-all", 7, "+79031234567", 3},
      {"a disabled rule does not apply", 8, "+4420123456", 1},
      {"a prefix must start the number", 5, "8+7916", 1},
  };
  for (const WinnerCase& c : cases) {
    EXPECT_EQ(router.WinningRule(c.user_id, c.phone), c.rule) << c.what;
  }
}

TEST(RuleSendRouter, NoRuleWhenTheDefaultIsSwitchedOff) {
  GatewayConfig config = RoutingConfig();
  // send_rules[0] is rule 1, the only rule with no users.
  config.send_rules[0].enabled = false;
  const RuleSendRouter router(config);
  EXPECT_EQ(router.WinningRule(6, "+79161234567"), std::nullopt);
  EXPECT_EQ(router.WinningRule(5, "+79161234567"), 2);
  DeviceAvailability all_up;
  all_up.SetConnected(10, true);
  // User 6 has no rule of its own, so with the default off there is nothing to route, whatever the
  // devices' state.
  EXPECT_FALSE(router.Choose(To("+4420123456", 6), all_up).has_value());
}

TEST(RuleSendRouter, TakesTheFirstModuleThatCanSendInListOrder) {
  const RuleSendRouter router(RoutingConfig());
  DeviceAvailability devices;
  // Device 30 is marked connected too; it still goes unused because it is disabled.
  for (int32_t thread : {10, 20, 30}) devices.SetConnected(thread, true);

  // Rule 2 lists an unknown module, a disabled one and one of a disabled device first.
  const std::optional<ModuleChoice> choice = router.Choose(To("+79161234567", 5), devices);
  // In rule 2's list {999, 103, 301, 102, 201}, 999 is unknown, 103 is disabled, and 301 is on
  // disabled device 30, so 102 on device 10 is the first that can send.
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->thread_id, 10);
  EXPECT_EQ(choice->module_id, 102);
  EXPECT_EQ(choice->module_num, 2);
  EXPECT_EQ(choice->rule_id, 2);

  devices.SetConnected(10, false);
  // With device 10 down, the walk goes on to 201 on device 20.
  const std::optional<ModuleChoice> next = router.Choose(To("+79161234567", 5), devices);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->module_id, 201);
  EXPECT_EQ(next->module_num, 1);
}

TEST(RuleSendRouter, WaitsRatherThanUseAnotherRulesModules) {
  const RuleSendRouter router(RoutingConfig());
  DeviceAvailability devices;
  devices.SetConnected(20, true);  // rule 3's only module is on device 10, which is down
  // Rule 3 wins for this number, and its only module, 101, is on device 10. Choose returns nothing
  // rather than use rule 1's module 201.
  EXPECT_FALSE(router.Choose(To("+79031234567", 5), devices).has_value());
  // The default rule still sends through device 20.
  const std::optional<ModuleChoice> fallback = router.Choose(To("+4420123456", 5), devices);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->module_id, 201);
  EXPECT_EQ(fallback->rule_id, 1);
}

TEST(RuleSendRouter, NothingWhileNoDeviceIsConnected) {
  const RuleSendRouter router(RoutingConfig());
  // An empty DeviceAvailability has no connected device, so no module qualifies.
  EXPECT_FALSE(router.Choose(To("+79161234567", 5), DeviceAvailability{}).has_value());
}

}  // namespace
