// The client access service's request workers: a few threads, each with its own database
// connection kept between requests, that answer the data requests of every connection so
// that the network loop never waits on the database.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "db/db_connection.h"
#include "gateway/clients/client_connection.h"
#include "gateway/clients/client_requests.h"
#include "gateway/common/gateway_log.h"

/// A reply and the connection it belongs to.
struct CompletedRequest {
  std::uint64_t connection_id = 0;
  DataReply reply;
};

class ClientWorkers {
 public:
  /// Starts `count` workers (at least one) that open `database` when they first need it,
  /// count failed logons in `throttle` and call `on_completed` (from their own thread) each
  /// time a reply is ready.
  ClientWorkers(const ConnectionSettings& database, const RequestLimits& limits, LogonThrottle& throttle,
                GatewayLog& log, int count, std::function<void()> on_completed);
  ClientWorkers(const ClientWorkers&) = delete;
  ClientWorkers& operator=(const ClientWorkers&) = delete;
  /// Stops the workers; requests not yet started are dropped unanswered.
  ~ClientWorkers();

  /// Queues `request` of connection `connection_id` for the next free worker.
  void Submit(std::uint64_t connection_id, DataRequest request);

  /// Takes every reply finished so far, oldest first.
  std::vector<CompletedRequest> TakeCompleted();

 private:
  struct Job {
    std::uint64_t connection_id = 0;
    DataRequest request;
  };

  void Run();
  bool NextJob(Job& job);
  DataReply Answer(std::unique_ptr<DbConnection>& connection, const DataRequest& request);

  ConnectionSettings database_;
  RequestLimits limits_;
  LogonThrottle& throttle_;
  GatewayLog& log_;
  std::function<void()> on_completed_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<CompletedRequest> completed_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
