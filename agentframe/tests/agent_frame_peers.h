// What the agent frame tests drive: a test agent whose hooks follow a script and record
// their calls, and a loopback TCP device that answers every command line it receives.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agentframe/sms_agent_frame.h"
#include "platform/unique_fd.h"
#include "core/result_codes.h"

namespace frame_test {

inline const StringTable kStrings{{101, u"Test agent"}, {102, u"Agent under test"}};
inline constexpr CLSID kTestClass = MakeGuid("{0D7C3A51-6E52-4B8A-9A40-3C1D2E4F5A61}");
inline constexpr auto kShortWait = std::chrono::milliseconds(30);

/// The phone agent's shape: both agent interfaces carry the connection and the messages.
inline constexpr AgentRouting kPhoneShape{AgentRoute::Connect, AgentRoute::Disconnect,
                                          AgentRoute::MsgSend, AgentRoute::MsgReceive,
                                          AgentRoute::MsgReceiveDelete};
/// The gateway agents' shape: the agent interfaces connect; messages go through the provider.
inline constexpr AgentRouting kGatewayShape{AgentRoute::Connect, AgentRoute::Disconnect};
/// Only the connection check routed: the frame's own send and receive answers show.
inline constexpr AgentRouting kCheckOnlyShape{AgentRoute::ConnectionCheck};

/// An agent whose hooks answer as the test sets and log the order they ran in.
class CTestAgent final : public CSMSAgentFrame {
 public:
  explicit CTestAgent(std::filesystem::path module_file, AgentRouting routing = kPhoneShape)
      : CSMSAgentFrame({.class_name_id = 101,
                        .description_id = 102,
                        .builtin = &kStrings,
                        .config_root = u"SMSAGENT",
                        .module_file = std::move(module_file)},
                       kTestClass, routing) {}

  // The script.
  LONG modules = 1;
  bool login = true, init = true, check = true, format = true, can_receive = false;
  HRESULT receive_result = S_OK;
  std::u16string receive_xml = u"<MESSAGES/>";
  HRESULT delete_result = S_OK;
  std::function<HRESULT(CSMSMessage&)> send = [](CSMSMessage& m) { m.errcode = 0; return S_OK; };
  std::function<void()> on_init;  // runs inside InitDevice, e.g. to throw

  // What happened.
  std::vector<std::string> calls;
  std::u16string user, password;
  LONG storage_save_mode = 0;
  std::vector<std::pair<LONG, LONG>> deleted;
  std::atomic<int> busy{0};
  std::atomic<bool> overlapped{false};

  // The frame's state, for assertions.
  CSMSLink* CurrentLink() const { return Link(); }
  LONG CurrentSaveMode() const { return SaveMode(); }
  LONG CurrentDiagLog() const { return DiagLog(); }

 protected:
  LONG ModuleCount() override { return modules; }
  void AdjustSerialSettings(SerialSettings& settings) override {
    calls.push_back("AdjustSerialSettings");
    settings.baud_rate = 115200;
  }
  bool Login(std::u16string_view u, std::u16string_view p) override {
    calls.push_back("Login");
    user = u;
    password = p;
    Link()->silence = kShortWait;  // the first hook after Open: no test waits a real second
    Link()->receive_timeout = 10 * kShortWait;
    return login;
  }
  bool InitDevice() override {
    calls.push_back("InitDevice");
    if (on_init) on_init();
    return init;
  }
  bool CheckDevice() override { calls.push_back("CheckDevice"); return check; }
  bool SetupFormat() override { calls.push_back("SetupFormat"); return format; }
  void SelectStorage() override {
    calls.push_back("SelectStorage");
    storage_save_mode = SaveMode();
  }
  void BeforeClose() override { calls.push_back("BeforeClose"); }
  bool CanReceive(LONG) override { return can_receive; }
  HRESULT ReceiveMessages(LONG, std::u16string* xml) override {
    const Exclusive turn(*this);
    calls.push_back("ReceiveMessages");
    *xml = receive_xml;
    return receive_result;
  }
  HRESULT SendMessage(LONG, CSMSMessage& message) override {
    const Exclusive turn(*this);
    calls.push_back("SendMessage");
    return send(message);
  }
  HRESULT DeleteMessage(LONG module, LONG index) override {
    calls.push_back("DeleteMessage");
    deleted.emplace_back(module, index);
    return delete_result;
  }

 private:
  // Notes when two device calls run at the same time.
  struct Exclusive {
    explicit Exclusive(CTestAgent& agent) : agent_(agent) {
      if (agent_.busy.fetch_add(1) != 0) agent_.overlapped = true;
      std::this_thread::yield();
    }
    ~Exclusive() { agent_.busy.fetch_sub(1); }
    CTestAgent& agent_;
  };
};

/// A device on 127.0.0.1 that answers each CR-terminated line with reply(line); an empty
/// reply sends nothing. One connection at a time.
class LoopbackDevice {
 public:
  using Reply = std::function<std::string(const std::string& line)>;

  LoopbackDevice() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int pipe_fds[2];
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_.Get(), 4) != 0 ||
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(pipe_fds, O_CLOEXEC) != 0)
      return;
    stop_read_ = UniqueFd(pipe_fds[0]);
    stop_write_ = UniqueFd(pipe_fds[1]);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  LoopbackDevice(const LoopbackDevice&) = delete;
  LoopbackDevice& operator=(const LoopbackDevice&) = delete;
  ~LoopbackDevice() {
    if (thread_.joinable()) {
      [[maybe_unused]] const ssize_t n = ::write(stop_write_.Get(), "x", 1);
      thread_.join();
    }
  }

  int Port() const { return port_; }
  void SetReply(Reply reply) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  /// Waits until `count` connections have been closed by the agent.
  bool WaitForClosed(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return closed_ >= count; });
  }

 private:
  // Polls `fd` and the stop pipe; false when the device is stopping.
  bool Ready(int fd) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_read_.Get(), POLLIN, 0}};
    return ::poll(entries, 2, -1) > 0 && !(entries[1].revents & POLLIN);
  }
  void Serve() {
    while (Ready(listener_.Get())) {
      UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection.Valid() || !Converse(connection.Get())) return;
    }
  }
  // Answers lines until the agent closes the connection (true) or the device stops.
  bool Converse(int fd) {
    std::string pending;
    for (;;) {
      if (!Ready(fd)) return false;
      char chunk[512];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      // The link writes byte by byte; acknowledging at once keeps Nagle's algorithm from
      // holding its bytes back past the tests' short silence.
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      pending.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        std::string answer;
        {
          std::lock_guard lock(mutex_);
          lines_.push_back(line);
          answer = reply_(line);
        }
        if (!answer.empty()) (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
    }
    std::lock_guard lock(mutex_);
    ++closed_;
    changed_.notify_all();
    return true;
  }

  UniqueFd listener_, stop_read_, stop_write_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Reply reply_ = [](const std::string& line) { return line + "\r\r\nOK\r\n"; };
  std::vector<std::string> lines_;
  int closed_ = 0;
};

}  // namespace frame_test
