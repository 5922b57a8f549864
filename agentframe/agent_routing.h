// Which agent methods an agent class hands to its provider. Each class declares its table
// beside its own declaration; whatever it leaves out gets the frame's own answer:
//
//   Connect, Disconnect                      E_NOTIMPL
//   MsgSend, MsgSendDelete                   the connection check, then 0xC700000B
//   MsgReceive, MsgReceiveDelete             the connection check, then 0xC700000C
//
// The connection check answers 0xC700000A whatever the link's state, unless the class
// routes it too; then it passes while a link is open. MsgSendDelete has no provider call
// to go to, so it always gets the frame's answer.
#pragma once

#include <cstdint>
#include <initializer_list>

enum class AgentRoute : std::uint8_t {
  Connect,           // Connect2
  Disconnect,        // Disconnect2
  MsgSend,           // Send2 on a copy of the caller's list
  MsgReceive,        // Receive2
  MsgReceiveDelete,  // Delete2
  ConnectionCheck,   // the open link decides whether an unrouted message method gets past
};

class AgentRouting {
 public:
  constexpr AgentRouting(std::initializer_list<AgentRoute> routes) {
    for (const AgentRoute route : routes) routed_ |= Bit(route);
  }

  constexpr bool Routes(AgentRoute route) const { return (routed_ & Bit(route)) != 0; }

 private:
  static constexpr unsigned Bit(AgentRoute route) { return 1u << static_cast<unsigned>(route); }

  unsigned routed_ = 0;
};
