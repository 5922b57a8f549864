/*
 * Runs the simulator's serving thread. Start opens the log, the spool folder, the wake eventfd and
 * the transport before it creates the modem and the thread. Stop raises stopping_ and writes the
 * eventfd, so pending polls and latency waits return at once. Serve waits for one client at a
 * time, and ServeClient feeds that client's bytes to an AtSession and sends the output back. Both
 * loops call Housekeeping before each wait; it stores due reports and, at the spool interval,
 * takes spool files into the modem's memory.
 */
#include "sim/device_sim.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "sim/at_session.h"
#include "sim/fd_io.h"

namespace {

// How often, at most, the loop looks at the spool and the due reports.
constexpr std::chrono::milliseconds kHousekeepingTick{20};
constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kBadSuffix = ".bad";

}  // namespace

DeviceSim::DeviceSim(SimOptions options) : options_(std::move(options)) {}

DeviceSim::~DeviceSim() { Stop(); }

bool DeviceSim::Start(std::string* error) {
  if (!options_.log_path.empty() && !log_.Open(options_.log_path)) {
    *error = "cannot open the log " + options_.log_path;
    return false;
  }
  if (!options_.spool_dir.empty()) {
    // A folder that cannot be created is not reported here.
    std::error_code ignored;
    std::filesystem::create_directories(options_.spool_dir, ignored);
  }
  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  transport_ = options_.pty_link.empty() ? OpenTcpTransport(options_.tcp_port, error)
                                         : OpenPtyTransport(options_.pty_link, error);
  if (!transport_ || !wake_.Valid()) return false;
  modem_ = std::make_unique<GsmModem>(options_, log_);
  // Set to now, so the first Housekeeping pass already scans the spool.
  next_spool_scan_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void DeviceSim::Stop() {
  // Does nothing unless the thread was started and not yet joined, so the destructor after an
  // explicit Stop is harmless.
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  // This write wakes the poll in ServeClient, the wait for a client and the latency wait in Send.
  [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
  thread_.join();
  transport_.reset();
}

void DeviceSim::Serve() {
  while (!stopping_) {
    Housekeeping();
    if (!transport_->WaitForClient(wake_.Get(), kHousekeepingTick)) continue;
    log_.Write("client_connected", {{"address", std::string_view(transport_->Address())}});
    ServeClient();
  }
}

void DeviceSim::ServeClient() {
  AtSession session(*modem_, options_.faults.drop_after);
  std::vector<SessionOutput> output;
  char buffer[kReadChunk];
  while (!stopping_) {
    Housekeeping();
    pollfd entries[] = {{transport_->ClientFd(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    // A timeout or a failed poll just loops back, so housekeeping keeps running while the client
    // is idle.
    if (::poll(entries, 2, static_cast<int>(kHousekeepingTick.count())) <= 0) continue;
    const ssize_t got = ::read(transport_->ClientFd(), buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A read of 0 bytes means the client closed; any other read error also ends the client.
    if (got <= 0) return EndClient("client_left");
    output.clear();
    session.Receive(std::string_view(buffer, static_cast<std::size_t>(got)), output);
    if (!Send(output)) return EndClient("client_left");
    if (session.DropRequested()) {
      transport_->Drop();
      return EndClient("client_dropped");
    }
  }
}

void DeviceSim::EndClient(std::string_view event) {
  // A PDU left half-sent is cancelled, so the next client starts in command mode.
  if (modem_->AwaitingPdu()) modem_->CancelPdu();
  // Drop has already ended a dropped connection, so ClientLeft is called only for clients that
  // left.
  if (event != "client_dropped") transport_->ClientLeft();
  log_.Write(event, {{"address", std::string_view(transport_->Address())}});
}

bool DeviceSim::Send(const std::vector<SessionOutput>& output) {
  for (const SessionOutput& chunk : output) {
    // Only answers wait for the latency, and echoes go out at once. Stop ends the wait early
    // through the eventfd, and then nothing more is written.
    if (chunk.is_answer && options_.latency.count() > 0) WaitFor(wake_.Get(), POLLIN, options_.latency);
    if (stopping_) return true;
    if (!transport_->Write(chunk.bytes)) return false;
  }
  return true;
}

void DeviceSim::Housekeeping() {
  const auto now = std::chrono::steady_clock::now();
  modem_->StoreDueReports(now);
  if (options_.spool_dir.empty() || now < next_spool_scan_) return;
  next_spool_scan_ = now + options_.spool_interval;
  TakeSpoolFiles();
}

void DeviceSim::TakeSpoolFiles() {
  for (const auto& path : ReadySpoolFiles(options_.spool_dir)) {
    const std::string name = path.filename().string();
    const auto message = ReadSpoolFile(path, modem_->settings().service_centre, TimestampNow(),
                                       modem_->NextConcatReference());
    std::error_code ignored;
    if (!message) {
      // A file that does not read as a message gets the ".bad" suffix and a log entry, and the
      // scan goes on.
      std::filesystem::rename(path, path.string() + std::string(kBadSuffix), ignored);
      log_.Write("spool_refused", {{"file", std::string_view(name)}});
      continue;
    }
    // A full memory ends the scan: this file and the ones after it stay for the next scan.
    if (!modem_->StoreIncoming(*message, name)) return;  // memory full: the file waits
    std::filesystem::remove(path, ignored);
  }
}
