/*
 * Implements the agent's one connection point for ISMSAgentEvents subscribers, and the
 * connection-point enumerator its container hands out. Advise stores each sink under a cookie in a
 * list guarded by the mutex, and Unadvise removes it. EnumConnections copies the list into a
 * snapshot enumerator. AddRef and Release go to the container, so every reference handed out here
 * keeps the container alive.
 */
#include "agentframe/agent_connection_point.h"

#include <algorithm>

#include "agentframe/snapshot_enum.h"
#include "core/sms_interfaces.h"

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*>;

AgentEventsPoint::~AgentEventsPoint() = default;

HRESULT AgentEventsPoint::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // Only IUnknown and IConnectionPoint are answered here; the container is reached through
  // GetConnectionPointContainer.
  if (riid != IUnknown::iid && riid != IConnectionPoint::iid) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

HRESULT AgentEventsPoint::GetConnectionInterface(IID* iid_out) {
  if (!iid_out) return E_POINTER;
  *iid_out = ISMSAgentEvents::iid;
  return S_OK;
}

HRESULT AgentEventsPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  container_.AddRef();
  *container = &container_;
  return S_OK;
}

HRESULT AgentEventsPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IUnknown> events;
  // The sink is asked for ISMSAgentEvents before the lock is taken, and an object without it gets
  // no cookie.
  if (FAILED(sink->QueryInterface(ISMSAgentEvents::iid, events.PutVoid())) || !events)
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard lock(mutex_);
  *cookie = next_cookie_++;
  sinks_.emplace_back(*cookie, std::move(events));
  return S_OK;
}

HRESULT AgentEventsPoint::Unadvise(DWORD cookie) {
  ComPtr<IUnknown> dropped;  // released after the lock: a sink may call back into the agent
  // Because dropped is declared before the lock, it is destroyed after the lock is released.
  std::lock_guard lock(mutex_);
  const auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                  [cookie](const auto& sink) { return sink.first == cookie; });
  if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
  dropped = std::move(found->second);
  sinks_.erase(found);
  return S_OK;
}

HRESULT AgentEventsPoint::EnumConnections(IEnumConnections** connections) {
  if (!connections) return E_POINTER;
  *connections = nullptr;
  std::vector<CONNECTDATA> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot.reserve(sinks_.size());
    for (const auto& [cookie, sink] : sinks_) {
      // Each snapshot entry carries a reference taken while the sink is still in the list, so a
      // concurrent Unadvise cannot release it first.
      sink->AddRef();
      snapshot.push_back({sink.Get(), cookie});
    }
  }
  return CreateComObject<ConnectionsEnum>(IEnumConnections::iid,
                                          reinterpret_cast<void**>(connections),
                                          std::move(snapshot));
}

HRESULT EnumerateOnePoint(IConnectionPoint* point, IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  point->AddRef();
  return CreateComObject<PointsEnum>(IEnumConnectionPoints::iid, reinterpret_cast<void**>(points),
                                     std::vector<IConnectionPoint*>{point});
}
