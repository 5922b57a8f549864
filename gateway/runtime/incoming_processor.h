// The received side of the messages service: joins the parts of long messages, applies the
// receive rules, delivers to users and starts the rules' actions.
#pragma once

#include "gateway/runtime/action_runner.h"
#include "gateway/common/config_snapshot.h"
#include "gateway/common/gateway_log.h"
#include "gateway/store/message_store.h"
#include "gateway/rules/receive_rules.h"

class IncomingProcessor {
 public:
  /// Works over `store` (the calling thread's); the others must outlive it.
  IncomingProcessor(MessageStore& store, const GatewayConfig& config, ActionRunner& actions,
                    GatewayLog& log);

  /// One round: joins complete messages, gives up on parts that waited longer than
  /// SMSRecvConcatTimeout, then applies the rules to every message that is ready. A message
  /// counts as handled once its deliveries are stored; its actions are started after that,
  /// so that a crash never runs an action twice. Returns false on a database failure.
  bool Process(DbError* error);

 private:
  bool JoinWaitingParts(DbError* error);
  bool ApplyRules(DbError* error);

  MessageStore& store_;
  const GatewayConfig& config_;
  ReceiveRules rules_;
  ActionRunner& actions_;
  GatewayLog& log_;
};
