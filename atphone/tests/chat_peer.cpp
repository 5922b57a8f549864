/*
 * Plays a scripted device over TCP for the agent's tests. ParseChat turns script text into steps,
 * and the constructor binds a loopback listener on a port the kernel picks and starts Run on a
 * thread. Run accepts one connection, plays each step through Play and, only if every step ran,
 * hands the socket to Drain to catch extra bytes. ReadLine and Fail write received_ and failure_
 * under mutex_, while the atomics stop_ and finished_ carry the hand-off with the test thread.
 * Verdict waits for finished_, sets stop_, joins, and only then reads the first recorded failure.
 */
#include "atphone/tests/chat_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/utf.h"

namespace {

// Bounds each ReadLine and Verdict's wait for the script to finish.
constexpr std::chrono::milliseconds kStepLimit{5000};
// Ends the PDU line: ReadLine treats it as a line end and keeps it, and the echo adds no CR after
// it.
constexpr char kCtrlZ = 0x1A;

// Returns -1 for any non-hex character, which Unescape uses to reject a \x escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// `text` with its backslash escapes resolved.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is copied as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // An unknown escape yields the character itself, so a doubled backslash gives one backslash.
    const char code = text[++i];
    if (code == 'r') out += '\r';
    else if (code == 'n') out += '\n';
    else if (code == 't') out += '\t';
    else if (code == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
             HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else out += code;
  }
  return out;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed call instead of SIGPIPE, so
    // the step fails and the test process keeps running.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

ChatStep ParseLine(std::string_view line) {
  using Kind = ChatStep::Kind;
  // Text after an n-character marker with at most one leading space removed: "< OK" gives "OK".
  const auto rest = [&](std::size_t n) {
    std::string_view r = line.substr(std::min(n, line.size()));
    if (r.starts_with(' ')) r.remove_prefix(1);
    return r;
  };
  // Checked before the plain '<' case, since "<raw" also starts with '<'.
  if (line.starts_with("<raw")) return {Kind::Send, Unescape(rest(4)), 0};
  if (line.starts_with('<')) return {Kind::Send, "\r\n" + Unescape(rest(1)) + "\r\n", 0};
  if (line.starts_with('>')) return {Kind::Expect, Unescape(rest(1)), 0};
  if (line == "echo on" || line == "echo off") return {Kind::Echo, {}, line == "echo on"};
  // std::stol throws std::invalid_argument if the count is not a number, e.g. "pause x".
  if (line.starts_with("pause ")) return {Kind::Pause, {}, std::stol(std::string(rest(5)))};
  if (line.starts_with("flood ")) return {Kind::Flood, {}, std::stol(std::string(rest(5)))};
  if (line == "close") return {Kind::Close, {}, 0};
  return {Kind::Send, "<<bad chat line: " + std::string(line) + ">>", 0};
}

}  // namespace

std::vector<ChatStep> ParseChat(std::string_view script) {
  std::vector<ChatStep> steps;
  std::istringstream lines{std::string(script)};
  for (std::string line; std::getline(lines, line);) {
    // getline drops the '\n'; empty lines and '#' comments produce no step.
    if (line.empty() || line.starts_with('#')) continue;
    steps.push_back(ParseLine(line));
  }
  return steps;
}

std::string ChatFixture(std::string_view name) {
  std::ifstream in(std::filesystem::path(ATPHONE_FIXTURES) / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ChatPeer::ChatPeer(std::string_view script) {
  // address{} leaves the port zero, so bind takes a free port, which getsockname then reads back
  // into port_.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 1);
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The script is parsed here, before the thread starts, and moved into Run by value.
  thread_ = std::thread(&ChatPeer::Run, this, ParseChat(script));
}

ChatPeer::~ChatPeer() {
  // Run's accept poll and ReadLine's loop check stop_ every 20 ms, so the join ends even when the
  // agent never connected.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

std::u16string ChatPeer::Config(std::u16string_view extra_attributes) const {
  return u"<SMSAGENT port=\"TCP/IP\" ip=\"127.0.0.1\" ipport=\"" +
         Utf16FromUtf8(std::to_string(port_)) + u"\" " + std::u16string(extra_attributes) + u"/>";
}

std::string ChatPeer::Verdict() {
  // Polls every 5 ms; after kStepLimit it stops the thread anyway and reports the unfinished
  // script.
  const auto limit = std::chrono::steady_clock::now() + kStepLimit;
  while (!finished_ && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  // A failure recorded by Drain is visible here because the join above waits for Drain to return.
  if (!finished_ && failure_.empty()) return "the script did not finish";
  return failure_;
}

std::vector<std::string> ChatPeer::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

// Only the first failure is kept; later ones are usually consequences of it.
void ChatPeer::Fail(std::string what) {
  std::lock_guard lock(mutex_);
  if (failure_.empty()) failure_ = std::move(what);
}

void ChatPeer::Run(std::vector<ChatStep> steps) {
  pollfd waiting{listen_fd_, POLLIN, 0};
  // The 20 ms poll lets stop_ end the wait when nobody connects.
  while (!stop_ && ::poll(&waiting, 1, 20) == 0) {}
  if (stop_) return;
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  bool echo = true;
  bool played = true;
  for (const ChatStep& step : steps) {
    if (!Play(fd, step, echo)) {
      played = false;
      break;
    }
  }
  // Set before Drain, so Verdict stops waiting once the last step ran and its stop_ ends Drain.
  finished_ = true;
  // A failed step or a Close step skips Drain, so bytes after it are not reported.
  if (played) Drain(fd);
  ::close(fd);
}

bool ChatPeer::Play(int fd, const ChatStep& step, bool& echo) {
  using Kind = ChatStep::Kind;
  switch (step.kind) {
    case Kind::Expect: {
      std::string line;
      bool closed = false;
      if (!ReadLine(fd, line, closed)) {
        Fail("expected \"" + step.text + "\", " + (closed ? "connection closed" : "nothing came"));
        return false;
      }
      if (line != step.text) {
        Fail("expected \"" + step.text + "\", got \"" + line + "\"");
        return false;
      }
      // The PDU line is echoed as read; other lines get back the CR that ReadLine dropped.
      if (echo) SendAll(fd, line.ends_with(kCtrlZ) ? line : line + '\r');
      return true;
    }
    // The comma expression records the failure and still yields false.
    case Kind::Send: return SendAll(fd, step.text) || (Fail("send failed"), false);
    case Kind::Echo: echo = step.number != 0; return true;
    case Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.number)); return true;
    case Kind::Flood: return SendAll(fd, std::string(static_cast<std::size_t>(step.number), 'x'));
    // Returning false ends the script without Drain, so whatever the agent sends afterwards goes
    // unchecked.
    case Kind::Close: ::shutdown(fd, SHUT_RDWR); return false;
  }
  return false;
}

bool ChatPeer::ReadLine(int fd, std::string& line, bool& closed) {
  const auto limit = std::chrono::steady_clock::now() + kStepLimit;
  bool complete = false;
  while (!complete && !stop_ && std::chrono::steady_clock::now() < limit) {
    pollfd readable{fd, POLLIN, 0};
    // A poll timeout or error only retries until the step limit or stop_.
    if (::poll(&readable, 1, 20) <= 0) continue;
    char byte = 0;
    // recv returning 0 or an error means the agent closed the connection.
    if (::recv(fd, &byte, 1, 0) != 1) {
      closed = true;
      return false;
    }
    // CR ends the line and is dropped; Ctrl-Z ends it and is kept, so a PDU line compares with its
    // trailing \x1A.
    complete = byte == '\r' || byte == kCtrlZ;
    if (byte != '\r') line += byte;
  }
  if (!complete) return false;
  std::lock_guard lock(mutex_);
  received_.push_back(line);
  return true;
}

void ChatPeer::Drain(int fd) {
  std::string extra;
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    // Once stop_ is set, poll stops blocking and the loop leaves as soon as no byte is pending.
    const int ready = ::poll(&readable, 1, stop_ ? 0 : 20);
    if (ready == 0 && stop_) break;
    if (ready <= 0) continue;
    char byte = 0;
    if (::recv(fd, &byte, 1, 0) != 1) break;
    extra += byte;
  }
  if (!extra.empty()) Fail("the agent sent more than the script: \"" + extra + "\"");
}
