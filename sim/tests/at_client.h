// A tiny AT client for the simulator tests: connects over TCP or opens the pseudo-terminal
// link, sends a line, and reads until a final result code, the prompt or a short time-out.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

class AtClient {
 public:
  AtClient() = default;
  AtClient(const AtClient&) = delete;
  AtClient& operator=(const AtClient&) = delete;
  ~AtClient() { Close(); }

  /// Connects to "127.0.0.1:PORT" or opens the serial device at a path.
  bool Open(const std::string& address) {
    Close();
    if (address.starts_with("127.0.0.1:")) return ConnectTcp(std::stoi(address.substr(10)));
    fd_ = ::open(address.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios modes{};
    ::tcgetattr(fd_, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(fd_, TCSANOW, &modes);
    return true;
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  /// Writes `bytes` as they are.
  bool Write(std::string_view bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  /// Sends `line` and CR, then reads the answer (see ReadAnswer).
  std::string Command(std::string_view line) {
    Write(std::string(line) + "\r");
    return ReadAnswer();
  }

  /// Reads until the text ends with a final result code line or the "> " prompt, or
  /// until nothing arrives for `quiet`. Returns everything read.
  std::string ReadAnswer(std::chrono::milliseconds quiet = std::chrono::milliseconds(2000)) {
    std::string text;
    while (!IsComplete(text)) {
      std::string more = ReadSome(quiet);
      if (more.empty()) break;
      text += more;
    }
    return text;
  }

  /// Whatever arrives within `wait` (empty when nothing, or when the other side closed).
  std::string ReadSome(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return {};
    char buffer[4096];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  /// Whether the other side has closed: a read gives end of file or fails.
  bool PeerClosed(std::chrono::milliseconds wait) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte;
    return ::read(fd_, &byte, 1) <= 0;
  }

 private:
  static bool IsComplete(std::string_view text) {
    if (text.ends_with("\r\n> ")) return true;
    if (!text.ends_with("\r\n")) return false;
    const auto start = text.rfind("\r\n", text.size() - 3);
    const std::string_view last = start == std::string_view::npos ? text : text.substr(start + 2);
    return last == "OK\r\n" || last == "ERROR\r\n" || last.starts_with("+CME ERROR:") ||
           last.starts_with("+CMS ERROR:");
  }

  bool ConnectTcp(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  int fd_ = -1;
};
