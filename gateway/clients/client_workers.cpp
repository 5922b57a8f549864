/*
 * Runs a pool of worker threads that take queued requests first in, first out. Each answers a
 * request through a ClientRequests built on the thread's own database connection and appends the
 * reply to a completed list under the same mutex. Submit and TakeCompleted are the network
 * thread's side, and on_completed_ is called after each reply, outside the lock.
 */
#include "gateway/clients/client_workers.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::string_view kSubsystem = "clients";

}  // namespace

ClientWorkers::ClientWorkers(const ConnectionSettings& database, const RequestLimits& limits,
                             LogonThrottle& throttle, GatewayLog& log, int count, std::function<void()> on_completed)
    : database_(database), limits_(limits), throttle_(throttle), log_(log), on_completed_(std::move(on_completed)) {
  // At least one thread is started, so a count of 0 or less still serves requests.
  for (int i = 0; i < std::max(count, 1); ++i) threads_.emplace_back([this] { Run(); });
}

ClientWorkers::~ClientWorkers() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ClientWorkers::Submit(std::uint64_t connection_id, DataRequest request) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(Job{connection_id, std::move(request)});
  }
  wake_.notify_one();
}

std::vector<CompletedRequest> ClientWorkers::TakeCompleted() {
  std::lock_guard guard(lock_);
  return std::exchange(completed_, {});
}

bool ClientWorkers::NextJob(Job& job) {
  std::unique_lock guard(lock_);
  // Sleeps until there is work or a stop. stopping_ takes precedence over queued jobs, which are
  // then dropped unanswered.
  wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
  if (stopping_) return false;
  job = std::move(jobs_.front());
  jobs_.pop_front();
  return true;
}

void ClientWorkers::Run() {
  // Database connections belong to the thread that opened them.
  std::unique_ptr<DbConnection> connection;
  Job job;
  while (NextJob(job)) {
    DataReply reply = Answer(connection, job.request);
    {
      std::lock_guard guard(lock_);
      completed_.push_back(CompletedRequest{job.connection_id, std::move(reply)});
    }
    on_completed_();
  }
}

// The connection is opened at the thread's first request. If opening fails, the reply is the
// service failure, and the next request tries again.
DataReply ClientWorkers::Answer(std::unique_ptr<DbConnection>& connection, const DataRequest& request) {
  if (connection == nullptr) {
    DbError error;
    connection = DbConnection::Open(database_, &error);
    if (connection == nullptr) {
      log_.Error(kSubsystem, "cannot open the database: " + DatabaseErrorText(error));
      return ServiceFailureReply(request);
    }
  }
  ClientRequests requests(*connection, limits_, throttle_, log_);
  DataReply reply = requests.Handle(request);
  // A failed statement may mean a lost connection: the next request opens a fresh one.
  if (requests.DatabaseFailed()) connection.reset();
  return reply;
}
