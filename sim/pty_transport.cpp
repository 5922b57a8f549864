// The pseudo-terminal transport. The master side stays open for the simulator's life;
// a client opens the slave through the link. While no client has the slave open the master
// reports POLLHUP, which is how arrivals and departures are seen.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sim/fd_io.h"
#include "sim/sim_transport.h"
#include "platform/unique_fd.h"

namespace {

class PtyTransport final : public SimTransport {
 public:
  explicit PtyTransport(std::string link) : link_(std::move(link)) {}
  ~PtyTransport() override { RemoveLink(); }

  /// Creates the pseudo-terminal and points the link at it.
  bool Create(std::string* error);

  bool WaitForClient(int wake_fd, std::chrono::milliseconds timeout) override;
  int ClientFd() const override { return master_.Get(); }
  bool Write(std::string_view bytes) override { return WriteAll(master_.Get(), bytes, -1); }
  void ClientLeft() override { ::tcflush(master_.Get(), TCIOFLUSH); }
  void Drop() override;
  std::string Address() const override { return link_; }

 private:
  bool OpenMaster(std::string* error);
  bool Link(std::string* error);
  void RemoveLink();

  std::string link_;
  std::string slave_path_;
  UniqueFd master_;
};

bool SystemError(std::string* error, const std::string& what) {
  *error = what + ": " + std::strerror(errno);
  return false;
}

// Raw 8-bit line without echo, so that the first client sees a plain serial port even
// before it sets its own modes.
void MakeRaw(int fd) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return;
  ::cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  ::cfsetspeed(&modes, B115200);
  ::tcsetattr(fd, TCSANOW, &modes);
}

bool PtyTransport::OpenMaster(std::string* error) {
  master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_.Valid()) return SystemError(error, "posix_openpt");
  char name[256];
  if (::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0 ||
      ::ptsname_r(master_.Get(), name, sizeof name) != 0)
    return SystemError(error, "pseudo-terminal set-up");
  slave_path_ = name;
  // Opening and closing the slave once puts the master into the hung-up state that means
  // "no client", and leaves the line in raw mode.
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.Valid()) return SystemError(error, "open " + slave_path_);
  MakeRaw(slave.Get());
  ::fcntl(master_.Get(), F_SETFL, ::fcntl(master_.Get(), F_GETFL) | O_NONBLOCK);
  return true;
}

bool PtyTransport::Link(std::string* error) {
  struct stat info{};
  if (::lstat(link_.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) {
      *error = link_ + " exists and is not a symbolic link";
      return false;
    }
    ::unlink(link_.c_str());
  }
  if (::symlink(slave_path_.c_str(), link_.c_str()) != 0) return SystemError(error, "symlink " + link_);
  return true;
}

void PtyTransport::RemoveLink() {
  std::error_code ignored;
  if (std::filesystem::read_symlink(link_, ignored) == slave_path_) ::unlink(link_.c_str());
}

bool PtyTransport::Create(std::string* error) { return OpenMaster(error) && Link(error); }

bool PtyTransport::WaitForClient(int wake_fd, std::chrono::milliseconds timeout) {
  pollfd master{master_.Get(), 0, 0};
  if (::poll(&master, 1, 0) == 0) return true;  // no hang-up: the slave is open
  WaitFor(wake_fd, POLLIN, timeout);
  return false;
}

void PtyTransport::Drop() {
  // A new pseudo-terminal under the same link: the client's descriptor is dead, as with a
  // modem unplugged, and the next open of the link finds a fresh port.
  RemoveLink();
  std::string ignored;
  if (OpenMaster(&ignored)) Link(&ignored);
}

}  // namespace

std::unique_ptr<SimTransport> OpenPtyTransport(const std::string& link, std::string* error) {
  auto transport = std::make_unique<PtyTransport>(link);
  if (!transport->Create(error)) return nullptr;
  return transport;
}
