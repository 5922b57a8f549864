/*
 * Checks how ReceiveRules picks, for one incoming message, the rules that fire and the users and
 * actions they deliver to. A rule fires when it is enabled, lists the message's module, its prefix
 * starts the phone, and its body occurs in the text with case kept. The "*"/"*" rule 1 fires only
 * when no other rule fits. User and action IDs from the fired rules are merged, and a switched-off
 * action is left out.
 */
#include "gateway/rules/receive_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fields follow RuleConfig's order: ID, a name made from the ID, prefix, body, enabled flag, then
// module, user and action ID lists.
RuleConfig RecvRule(int32_t id, const char* prefix, const char* body,
                    std::vector<int32_t> modules, std::vector<int32_t> users,
                    std::vector<int32_t> actions, bool enabled = true) {
  return {id, "rule " + std::to_string(id), prefix, body, enabled,
          std::move(modules), std::move(users), std::move(actions)};
}

// Modules 11 and 12; actions 1 and 2 enabled, 3 switched off. Rules are listed out of ID
// order on purpose.
GatewayConfig ReceiveConfig() {
  GatewayConfig config;
  // Index 1 holds rule 1, which the switched-off default test disables by index; rule 5 is off, so
  // its "+7" prefix never matches.
  config.recv_rules = {
      RecvRule(4, "+7916", "STOP", {11}, {3, 2}, {2, 3}),
      RecvRule(1, "*", "*", {11, 12}, {1}, {1}),
      RecvRule(2, "+7916", "*", {11}, {2}, {1}),
      RecvRule(3, "*", "PAY", {12}, {4}, {2}),
      RecvRule(5, "+7", "*", {11, 12}, {9}, {2}, false),
  };
  // Action 3 is the disabled one, so rule 4's actions {2, 3} contribute only 2.
  config.actions = {{1, "a1", "", "", true, 1}, {2, "a2", "", "", true, 1},
                    {3, "a3", "", "", false, 1}};
  return config;
}

IncomingMessage From(const char* phone, const char* text, int32_t module_id) {
  IncomingMessage message;
  message.phone = phone;
  message.text = text;
  message.module_id = module_id;
  return message;
}

struct DecisionCase {
  const char* what;
  IncomingMessage message;
  std::vector<int32_t> rules;
  std::vector<int32_t> users;
  std::vector<int32_t> actions;
};

TEST(ReceiveRules, EveryFittingRuleFiresAndTheDefaultOnlyAlone) {
  const ReceiveRules rules(ReceiveConfig());
  // In the first case rules 2 and 4 fit. Users {2} and {3, 2} merge to {2, 3}, and actions {1} and
  // {2, 3} become {1, 2}. Rule 1 stays out because other rules fired.
  const DecisionCase cases[] = {
      {"prefix and body fit: both rules, in ID order",
       From("+79161234567", "please STOP now", 11), {2, 4}, {2, 3}, {1, 2}},
      {"the body is compared exactly", From("+79161234567", "please stop", 11), {2}, {2}, {1}},
      {"a rule of another module does not fire", From("+79161234567", "PAY 5", 11), {2}, {2}, {1}},
      {"any sender, body fits", From("+4420", "PAY 5", 12), {3}, {4}, {2}},
      {"nothing else fits: the default", From("+4420", "hello", 11), {1}, {1}, {1}},
      {"the prefix must start the number", From("8+7916", "STOP", 11), {1}, {1}, {1}},
      {"a module of no rule: nothing", From("+79161234567", "STOP", 13), {}, {}, {}},
  };
  // Each expectation is tagged with the case's description, so a failure names its case.
  for (const DecisionCase& c : cases) {
    const ReceiveDecision decision = rules.Apply(c.message);
    EXPECT_EQ(decision.rule_ids, c.rules) << c.what;
    EXPECT_EQ(decision.user_ids, c.users) << c.what;
    EXPECT_EQ(decision.action_ids, c.actions) << c.what;
  }
}

TEST(ReceiveRules, TheHandlingRuleIsTheFirstThatFired) {
  const ReceiveRules rules(ReceiveConfig());
  // Rules 2 and 4 fire, and rule 2 handles the message as the lower ID.
  EXPECT_EQ(rules.Apply(From("+79161234567", "STOP", 11)).HandlingRule(), 2);
  EXPECT_EQ(rules.Apply(From("+4420", "hi", 12)).HandlingRule(), 1);
  // No rule lists module 13, so nothing fires and HandlingRule reports 0.
  EXPECT_EQ(rules.Apply(From("+4420", "hi", 13)).HandlingRule(), 0);
}

TEST(ReceiveRules, ASwitchedOffDefaultRuleDeliversNowhere) {
  GatewayConfig config = ReceiveConfig();
  config.recv_rules[1].enabled = false;
  const ReceiveDecision decision = ReceiveRules(config).Apply(From("+4420", "hello", 11));
  EXPECT_THAT(decision.rule_ids, IsEmpty());
  EXPECT_THAT(decision.user_ids, IsEmpty());
  EXPECT_THAT(decision.action_ids, IsEmpty());
}

TEST(ReceiveRules, AnEmptyConditionMatchesAnything) {
  GatewayConfig config;
  // The configuration utility stores an empty condition as one blank, read back trimmed.
  config.recv_rules = {RecvRule(7, "", "", {11}, {5}, {})};
  const ReceiveDecision decision = ReceiveRules(config).Apply(From("+1", "x", 11));
  EXPECT_THAT(decision.rule_ids, ElementsAre(7));
  EXPECT_THAT(decision.user_ids, ElementsAre(5));
}

}  // namespace
