// The client access service: listens for TelvanePush and TelvaneDesk, runs every connection's
// protocol on one network thread and hands the data requests to a few database workers.
//
// One poll() loop serves all connections because a connection is almost always idle and its
// work is a few packets; a thread per connection would mean a database connection per client
// (the engines allow only so many) or a second hand-off anyway. The loop never blocks: sockets
// are non-blocking, and the workers wake it through an eventfd when a reply is ready.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "db/db_connection.h"
#include "gateway/clients/client_connection.h"
#include "gateway/clients/client_requests.h"
#include "gateway/clients/client_workers.h"
#include "gateway/clients/logon_throttle.h"
#include "gateway/common/gateway_log.h"
#include "platform/hresult.h"
#include "platform/unique_fd.h"
#include "session/session_commands.h"

struct ClientServiceSettings {
  std::string listen_address;                // dotted IPv4 address; empty: all interfaces
  std::uint16_t port = kDefaultServicePort;  // TCPIPPort of thread 4; 0: any free port (tests)
  std::size_t max_connections = 256;         // more are accepted and closed at once
  std::size_t max_connections_per_address = 32;  // from one source address, within the 256
  std::size_t max_buffered_bytes = std::size_t{64} << 20;  // requests held by all connections
  int request_workers = 4;                   // threads, each with its own database connection
  ConnectionLimits connection;               // timers and the cap on a joined request (4 MiB)
  RequestLimits requests;                    // SMSSendMaxPartMsg and the reply size
  LogonThrottleSettings logon_throttle;      // delays and lock-outs after failed logons
};

class ClientService {
 public:
  /// A service that will serve with `settings`, storing through `database`, logging to `log`.
  ClientService(const ClientServiceSettings& settings, const ConnectionSettings& database, GatewayLog& log);
  ClientService(const ClientService&) = delete;
  ClientService& operator=(const ClientService&) = delete;
  /// Stops the service when it still runs.
  ~ClientService();

  /// Binds and listens, then starts the network thread and the workers. Returns S_OK, or the
  /// failure (logged) when the address is no IPv4 address or the port cannot be had.
  HRESULT Start();

  /// Closes the listener and every connection and joins the threads. Requests not answered
  /// yet are dropped: their clients never saw them accepted.
  void Stop();

  /// The port listened on (the one the system picked for port 0); 0 before Start.
  std::uint16_t Port() const { return port_; }

 private:
  struct Client {
    UniqueFd socket;
    ClientConnection connection;
    std::string address;      // the peer's IPv4 address
    std::string peer;         // address and port, for the log
    std::size_t charged = 0;  // of buffered_bytes_
  };
  struct Address {
    std::size_t connections = 0;
    bool refusal_logged = false;  // since it reached its cap
  };
  using Clock = ClientConnection::Clock;

  HRESULT Listen();
  void Loop();
  int PollTimeout(Clock::time_point now) const;
  void Wake();
  void DrainWake();
  void DeliverReplies(Clock::time_point now);
  void AcceptAll(Clock::time_point now);
  bool Admit(const std::string& address, const std::string& peer);
  void Recount(Client& client);
  void Charge(Client& client);
  void Forget(const Client& client);
  void Receive(Client& client, Clock::time_point now);
  void Flush(Client& client, Clock::time_point now);
  /// Writes, checks the timers and hands on the next request; false when the connection ended.
  bool Tend(std::uint64_t id, Client& client, Clock::time_point now);
  void Close(Client& client);
  std::uint32_t NextNumber();

  ClientServiceSettings settings_;
  ConnectionSettings database_;
  GatewayLog& log_;
  UniqueFd listener_;
  UniqueFd wake_;  // eventfd: a reply is ready, or the stop
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  LogonThrottle throttle_;
  std::unique_ptr<ClientWorkers> workers_;
  std::thread loop_;
  // Owned by the network thread.
  std::map<std::uint64_t, std::unique_ptr<Client>> clients_;
  std::map<std::string, Address> addresses_;
  bool full_refusal_logged_ = false;  // since the service reached max_connections
  std::size_t buffered_bytes_ = 0;    // HeldBytes of all connections
  std::uint64_t next_id_ = 1;
  std::uint32_t next_number_ = 0;
};
