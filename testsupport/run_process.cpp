/*
 * Runs a program as a child with its three standard streams on pipes, and collects what it prints.
 * Pump polls the stdout and stderr pipes together with the stdin pipe, so a child blocked on a
 * full output pipe never stalls the feeding of its input, or the reverse. The child is reaped only
 * after both of its output pipes have closed.
 */
#include "testsupport/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>

#include "testsupport/child_process.h"

namespace {

// Reads both pipes until they close, feeding `input` meanwhile.
void Pump(int in_fd, const std::string& input, int out_fd, int err_fd, ProcessResult& result) {
  std::size_t written = 0;
  // With no input, stdin is closed at once, so the child reads end of file instead of waiting.
  if (input.empty()) { close(in_fd); in_fd = -1; }
  while (out_fd >= 0 || err_fd >= 0) {
    // poll ignores entries with a negative fd, so a stream that has closed drops out without the
    // array being rebuilt.
    std::array<pollfd, 3> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}}};
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so a closed pipe is read as 0 bytes and closed here; otherwise the
      // loop would never end.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // The last byte closes stdin so the child sees end of file: 10 bytes written as 6, then 4,
      // close after the second write.
      if (n <= 0 || written == input.size()) { close(in_fd); in_fd = -1; }
    }
  }
  if (in_fd >= 0) close(in_fd);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input) {
  ProcessResult result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return result;

  telvane::test::ChildProcess child(argv, {.input = in[0], .output = out[1], .error = err[1]});
  // The parent drops the child's ends, or the output pipes would never report end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!child.Started()) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    return result;
  }
  // Pumping comes before Wait because a child that fills a pipe nobody drains would never exit.
  Pump(in[1], input, out[0], err[0], result);
  result.exit_code = child.Wait();
  return result;
}
