/*
 * Runs the network side of the client access service on a single thread. A poll() loop waits on an
 * eventfd, the listening socket and every client socket, with a timeout taken from the nearest
 * connection deadline. Each pass delivers the workers' finished replies, reads what arrived, and
 * accepts new connections within the total and per-address caps. It then tends every connection:
 * it writes pending output, checks timers, hands at most one request to ClientWorkers and recounts
 * the bytes held against a service-wide budget. Connections that end are closed, logged and
 * uncounted in the same pass.
 */
#include "gateway/clients/client_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/win_error.h"

namespace {

constexpr std::string_view kSubsystem = "clients";
// Bytes read from one connection per wake-up, so that a fast sender cannot starve the rest.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kListenBacklog = 128;

// Formats the peer's IPv4 address in dotted form without the port, so that all connections from
// one host share one entry in addresses_.
std::string AddressText(const sockaddr_in& address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  ::inet_ntop(AF_INET, &address.sin_addr, text.data(), text.size());
  return text.data();
}

// EINTR is treated like an empty socket: the call is simply tried again on a later pass of the
// loop.
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

ClientService::ClientService(const ClientServiceSettings& settings, const ConnectionSettings& database,
                             GatewayLog& log)
    : settings_(settings), database_(database), log_(log), throttle_(settings.logon_throttle) {}

ClientService::~ClientService() { Stop(); }

// The listener comes first, so a bad address or a taken port fails before any thread starts. The
// eventfd must exist before the workers, whose completion callback writes to it.
HRESULT ClientService::Start() {
  const HRESULT listening = Listen();
  if (FAILED(listening)) return listening;
  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_.Valid()) return HResultFromErrno(errno);
  workers_ = std::make_unique<ClientWorkers>(database_, settings_.requests, throttle_, log_,
                                             settings_.request_workers, [this] { Wake(); });
  loop_ = std::thread([this] { Loop(); });
  log_.Info(kSubsystem, "listening on " + (settings_.listen_address.empty() ? std::string("*")
                                                                             : settings_.listen_address) +
                            ":" + std::to_string(port_));
  return S_OK;
}

// With no listen_address the socket binds to every interface. With port 0 the system picks a port,
// which getsockname reads back into address so that port_ holds the real number.
HRESULT ClientService::Listen() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(settings_.port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!settings_.listen_address.empty() &&
      ::inet_pton(AF_INET, settings_.listen_address.c_str(), &address.sin_addr) != 1) {
    log_.Error(kSubsystem, "listening address '" + settings_.listen_address + "' is no IPv4 address");
    return E_INVALIDARG;
  }
  listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int on = 1;
  socklen_t length = sizeof address;
  if (!listener_.Valid() || ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.Get(), kListenBacklog) != 0 ||
      ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int error = errno;
    log_.Error(kSubsystem, "cannot listen on port " + std::to_string(settings_.port) + ": " + std::strerror(error));
    listener_.Reset();
    return HResultFromErrno(error);
  }
  port_ = ntohs(address.sin_port);
  return S_OK;
}

// Returns at once when the loop never started, so the destructor may call it unconditionally. The
// loop is joined before the workers are destroyed, and the clients are closed only after both,
// since the network thread owned them.
void ClientService::Stop() {
  if (!loop_.joinable()) return;
  stopping_ = true;
  Wake();
  loop_.join();
  workers_.reset();
  for (auto& [id, client] : clients_) Close(*client);
  clients_.clear();
  addresses_.clear();
  buffered_bytes_ = 0;
  listener_.Reset();
}

// Adds one to the eventfd's counter, which makes poll report index 0 readable. It may be called
// from any worker thread.
void ClientService::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}

// One read returns and zeroes the whole counter, so any number of Wake calls since the last pass
// cost a single read.
void ClientService::DrainWake() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(wake_.Get(), &count, sizeof count);
}

// Returns -1, meaning wait without limit, when no connection has a deadline. Otherwise it returns
// the time to the earliest deadline, rounded up to whole milliseconds and clamped to 0..60000: a
// deadline 1.2 ms ahead gives 2, and one already past gives 0.
int ClientService::PollTimeout(Clock::time_point now) const {
  Clock::time_point earliest = Clock::time_point::max();
  for (const auto& [id, client] : clients_) earliest = std::min(earliest, client->connection.NextDeadline());
  if (earliest == Clock::time_point::max()) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - now);
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 60'000));
}

void ClientService::Loop() {
  std::vector<pollfd> polled;
  std::vector<std::uint64_t> ids;
  while (!stopping_) {
    // Index 0 is the eventfd and index 1 the listener. Client i sits at i + 2, and ids records
    // which client that is, because clients_ may change before the results are read.
    polled.assign({{wake_.Get(), POLLIN, 0}, {listener_.Get(), POLLIN, 0}});
    ids.clear();
    for (const auto& [id, client] : clients_) {
      // POLLOUT is asked only while output is pending; otherwise poll would return at once for
      // every writable socket.
      const short events = client->connection.Output().empty() ? POLLIN : POLLIN | POLLOUT;
      polled.push_back({client->socket.Get(), events, 0});
      ids.push_back(id);
    }
    // On EINTR, poll leaves revents at zero, so the pass runs with no events.
    if (::poll(polled.data(), polled.size(), PollTimeout(SteadyNow())) < 0 && errno != EINTR) {
      log_.Error(kSubsystem, std::string("poll failed: ") + std::strerror(errno));
      return;
    }
    const Clock::time_point now = SteadyNow();
    if (polled[0].revents != 0) DrainWake();
    if (stopping_) return;
    // Replies are taken before new input is read, so that they are written by this same pass's
    // Flush in Tend.
    DeliverReplies(now);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto found = clients_.find(ids[i]);
      if (found != clients_.end() && polled[i + 2].revents != 0) Receive(*found->second, now);
    }
    // Accepting after the reads means new clients, which are absent from polled, are first read on
    // the next pass.
    if (polled[1].revents != 0) AcceptAll(now);
    // Erasing through the returned iterator keeps the walk valid. Forget runs before erase because
    // it needs the client's address and charge.
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (Tend(it->first, *it->second, now)) {
        ++it;
      } else {
        Close(*it->second);
        Forget(*it->second);
        it = clients_.erase(it);
      }
    }
  }
}

void ClientService::DeliverReplies(Clock::time_point now) {
  for (CompletedRequest& completed : workers_->TakeCompleted()) {
    const auto found = clients_.find(completed.connection_id);
    // A reply whose connection closed in the meantime is dropped.
    if (found != clients_.end()) found->second->connection.OnReply(std::move(completed.reply), now);
  }
}

std::uint32_t ClientService::NextNumber() {
  // Skips 0 on wrap-around: after 4294967295 comes 1.
  if (++next_number_ == 0) next_number_ = 1;
  return next_number_;
}

void ClientService::AcceptAll(Clock::time_point now) {
  // Accepts until accept4 fails, which on the non-blocking listener normally means the queue is
  // empty. Each accepted socket is made non-blocking for the poll loop.
  for (;;) {
    sockaddr_in peer_address{};
    socklen_t length = sizeof peer_address;
    UniqueFd socket(::accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&peer_address), &length,
                              SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.Valid()) return;
    const std::string address = AddressText(peer_address);
    const std::string peer = address + ":" + std::to_string(ntohs(peer_address.sin_port));
    // A refused socket is released at the end of this iteration, so the peer is accepted and then
    // closed at once.
    if (!Admit(address, peer)) continue;
    // Every packet waits for its acknowledgement: Nagle's delay would hold each one back.
    const int on = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const std::uint32_t number = NextNumber();
    auto client = std::make_unique<Client>(
        Client{std::move(socket), ClientConnection(number, settings_.connection, now), address, peer});
    log_.Debug(kSubsystem, "connection " + std::to_string(number) + " from " + client->peer);
    // Counted by address without port; Forget undoes this when the connection is erased.
    ++addresses_[address].connections;
    // Map keys come from a 64-bit counter kept apart from the connection number, so a late reply
    // for a closed connection does not find a newer one under its key.
    clients_.emplace(next_id_++, std::move(client));
  }
}

// A refusal is logged once until the count drops below its cap again, so that a flood of
// connections does not become a flood of log lines.
bool ClientService::Admit(const std::string& address, const std::string& peer) {
  // The total cap is checked before the per-address cap. The logged flag is reset by Forget as
  // soon as any connection closes.
  if (clients_.size() >= settings_.max_connections) {
    if (!std::exchange(full_refusal_logged_, true))
      log_.Warning(kSubsystem, "connection from " + peer + " refused: " + std::to_string(settings_.max_connections) +
                                   " connections open; further refusals are not logged until one closes");
    return false;
  }
  const auto found = addresses_.find(address);
  if (found != addresses_.end() && found->second.connections >= settings_.max_connections_per_address) {
    if (!std::exchange(found->second.refusal_logged, true))
      log_.Warning(kSubsystem, "connection from " + peer + " refused: " +
                                   std::to_string(settings_.max_connections_per_address) +
                                   " connections open from this address; further refusals are not logged until one closes");
    return false;
  }
  return true;
}

// Returns the client's charged bytes to the budget and frees a slot, so the next total-cap refusal
// is logged again. The address entry is removed when its last connection goes, which also drops
// its refusal flag.
void ClientService::Forget(const Client& client) {
  buffered_bytes_ -= client.charged;
  full_refusal_logged_ = false;
  const auto found = addresses_.find(client.address);
  if (found == addresses_.end()) return;
  if (--found->second.connections == 0) {
    addresses_.erase(found);
  } else {
    found->second.refusal_logged = false;
  }
}

void ClientService::Recount(Client& client) {
  const std::size_t held = client.connection.HeldBytes();
  // Moves the service total by the change in this client's held bytes: with charged 100, held 300
  // and a total of 1000, the total becomes 1200.
  buffered_bytes_ = buffered_bytes_ - client.charged + held;
  client.charged = held;
}

// Only the connection whose new data passes the budget is closed: the others keep what they
// were given room for.
void ClientService::Charge(Client& client) {
  const std::size_t before = client.charged;
  Recount(client);
  // Comparing with before means a client whose holdings shrank or stayed the same is not refused,
  // even while the total is over budget.
  if (buffered_bytes_ > settings_.max_buffered_bytes && client.charged > before && !client.connection.Closed())
    client.connection.Refuse("the service holds too many requests of all clients");
}

void ClientService::Receive(Client& client, Clock::time_point now) {
  std::array<std::uint8_t, kReadChunk> buffer;
  const ssize_t got = ::recv(client.socket.Get(), buffer.data(), buffer.size(), 0);
  if (got < 0 && WouldBlock(errno)) return;
  if (got <= 0) {
    client.socket.Reset();  // the peer closed or reset the connection
    return;
  }
  // Only the got bytes are passed on; Charge then counts them against the service-wide budget.
  client.connection.OnReceived(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)), now);
  Charge(client);
}

void ClientService::Flush(Client& client, Clock::time_point now) {
  // Writes until the output is empty, the socket would block or the connection closes. What
  // remains waits for POLLOUT on a later pass.
  while (!client.connection.Closed() && !client.connection.Output().empty()) {
    const std::span<const std::uint8_t> output = client.connection.Output();
    // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. An error or a zero-byte
    // write drops the socket, so Tend ends the connection.
    const ssize_t sent = ::send(client.socket.Get(), output.data(), output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && WouldBlock(errno)) return;
    if (sent <= 0) {
      client.socket.Reset();
      return;
    }
    client.connection.OnWritten(static_cast<std::size_t>(sent), now);
  }
}

bool ClientService::Tend(std::uint64_t id, Client& client, Clock::time_point now) {
  if (client.socket.Valid() && !client.connection.Closed()) Flush(client, now);
  // A dropped socket, or timers that ended the connection, makes the loop close and erase the
  // client.
  if (!client.socket.Valid() || !client.connection.OnTimer(now)) return false;
  if (std::optional<DataRequest> request = client.connection.TakeRequest()) {
    // Stamped here from the accepted socket, so the request carries the peer's IPv4 address to the
    // worker.
    request->peer_address = client.address;
    workers_->Submit(id, std::move(*request));
  }
  // Recounted after the hand-off because taking the request changes what the connection holds.
  Recount(client);
  return true;
}

void ClientService::Close(Client& client) {
  const std::string_view reason = client.connection.CloseReason();
  const std::string text = "connection " + std::to_string(client.connection.Number()) + " from " +
                           client.peer + " closed" + (reason.empty() ? "" : ": " + std::string(reason));
  // An empty reason or the idle timeout is routine and logged at debug level; any other reason is
  // a warning.
  const bool fault = !reason.empty() && reason != kIdleCloseReason;
  if (fault) {
    log_.Warning(kSubsystem, text);
  } else {
    log_.Debug(kSubsystem, text);
  }
  client.socket.Reset();
}
