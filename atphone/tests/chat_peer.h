// A scripted device for the agent's conversation tests: a TCP listener on 127.0.0.1 that
// plays one chat script against the single connection it accepts.
//
// Script lines (fixture files *.chat):
//   > TEXT       the agent sends TEXT and a CR (a line ending in \x1A, the PDU, has no CR);
//                the device echoes what it read while echo is on
//   < TEXT       the device answers one line: CR LF TEXT CR LF
//   <raw TEXT    the device sends TEXT as it is
//   echo on|off  switches the echo (on at the start)
//   pause MS     the device stays silent for MS milliseconds
//   flood N      the device sends N bytes of 'x'
//   close        the device drops the connection
//   # ...        comment; empty lines are skipped
// In TEXT, \r \n \t \\ and \xHH stand for their bytes (\x00 for a NUL byte).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ChatStep {
  enum class Kind { Expect, Send, Echo, Pause, Flood, Close };
  Kind kind;
  std::string text;  // Expect, Send: the bytes
  long number = 0;   // Echo: 0 or 1; Pause: milliseconds; Flood: byte count
};

/// Parses a chat script; a line it does not understand is a Send of an error marker
/// that makes the conversation fail visibly.
std::vector<ChatStep> ParseChat(std::string_view script);

/// The content of the fixture file `name` from the tests' fixture folder.
std::string ChatFixture(std::string_view name);

class ChatPeer {
 public:
  /// Starts listening on a free port and plays `script` in a thread once connected.
  explicit ChatPeer(std::string_view script);
  ChatPeer(const ChatPeer&) = delete;
  ChatPeer& operator=(const ChatPeer&) = delete;
  /// Stops the thread and closes the sockets.
  ~ChatPeer();

  /// The TCP port to connect to.
  int Port() const { return port_; }

  /// Waits until the script has been played to its end or failed, at most a few seconds,
  /// and returns what went wrong: empty when every step ran and the agent sent nothing
  /// more than the script expects (lines after the script are reported).
  std::string Verdict();

  /// Every line the agent sent, in order.
  std::vector<std::string> Received();

  /// A configuration text that connects an agent to this peer.
  std::u16string Config(std::u16string_view extra_attributes = {}) const;

 private:
  void Run(std::vector<ChatStep> steps);
  bool Play(int fd, const ChatStep& step, bool& echo);
  bool ReadLine(int fd, std::string& line, bool& closed);
  void Fail(std::string what);
  void Drain(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::string failure_;
  std::vector<std::string> received_;
  std::thread thread_;
};
