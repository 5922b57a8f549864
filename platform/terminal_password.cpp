/*
 * Reads a password from a terminal one byte at a time. RawTerminal turns off canonical input, echo
 * and CR-to-LF translation, and restores the saved settings when it leaves scope. ReadOne and
 * Write retry after signal interruptions, and each kept byte is answered with an asterisk.
 */
#include "platform/terminal_password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Switches line input, echo and the CR-to-LF translation off for its lifetime.
class RawTerminal {
 public:
  explicit RawTerminal(int fd) : fd_(fd), active_(::tcgetattr(fd, &saved_) == 0) {
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    // VMIN 1 with VTIME 0 makes each read block until at least one byte arrives.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSAFLUSH discards input received but not yet read, so earlier keystrokes cannot end up in
    // the password. If this call fails, Active reports false and the destructor restores nothing.
    active_ = ::tcsetattr(fd, TCSAFLUSH, &raw) == 0;
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  bool Active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_;
};

bool ReadOne(int fd, char* c) {
  for (;;) {
    const ssize_t got = ::read(fd, c, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

void Write(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
}

}  // namespace

PasswordRead ReadPasswordFromTerminal(int in_fd, int out_fd, std::size_t max_length,
                                      std::string* password) {
  if (!::isatty(in_fd)) return PasswordRead::kNotATerminal;
  RawTerminal raw(in_fd);
  if (!raw.Active()) return PasswordRead::kNotATerminal;
  std::string typed;
  char c = 0;
  for (;;) {
    if (!ReadOne(in_fd, &c)) return PasswordRead::kReadFailed;
    if (c == '\r' || c == '\n') break;
    // Bytes past max_length are still read, so the line is consumed up to its end, but they are
    // neither kept nor echoed.
    if (typed.size() < max_length) {
      typed += c;
      Write(out_fd, "*");
    }
  }
  Write(out_fd, "\n");
  *password = std::move(typed);
  return PasswordRead::kRead;
}
