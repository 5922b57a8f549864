// The connection point through which a host subscribes to an agent's ISMSAgentEvents.
// Agents raise no events; the point keeps the subscriptions so that Advise, Unadvise and
// the enumerations behave as hosts expect.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/connection_points.h"

class AgentEventsPoint final : public IConnectionPoint {
 public:
  /// A point living inside `container`, whose reference count it shares.
  explicit AgentEventsPoint(IConnectionPointContainer& container) : container_(container) {}
  AgentEventsPoint(const AgentEventsPoint&) = delete;
  AgentEventsPoint& operator=(const AgentEventsPoint&) = delete;
  /// Releases the subscribers still advised.
  virtual ~AgentEventsPoint();

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return container_.AddRef(); }
  ULONG Release() override { return container_.Release(); }

  /// ISMSAgentEvents' identifier.
  HRESULT GetConnectionInterface(IID* iid_out) override;
  /// The agent, with a new reference.
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  /// Keeps `sink`'s ISMSAgentEvents (CONNECT_E_CANNOTCONNECT when it has none) and gives
  /// its cookie.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  /// Drops the subscription `cookie`; CONNECT_E_NOCONNECTION when there is none.
  HRESULT Unadvise(DWORD cookie) override;
  /// An enumerator over a snapshot of the current subscriptions.
  HRESULT EnumConnections(IEnumConnections** connections) override;

 private:
  IConnectionPointContainer& container_;
  std::mutex mutex_;
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
  DWORD next_cookie_ = 1;
};

/// An enumerator over the one connection point `point` (the agent's container answer).
HRESULT EnumerateOnePoint(IConnectionPoint* point, IEnumConnectionPoints** points);
