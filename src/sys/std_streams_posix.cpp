/*
 * Reaches the standard streams on POSIX systems through descriptors 0 to 2: it fills closed ones
 * with /dev/null, writes output and asks what a stream is connected to. ignore_broken_pipes() and
 * obey_broken_pipes() are a pair to be called in turn, sharing the saved SIGPIPE action and a flag
 * that says it is to be put back.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "sys/env.h"

namespace qor {

void open_missing_standard_streams() {
  // open() takes the lowest free descriptor: going up from 0, a closed one
  // is the one it takes.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Only EBADF means closed; after any other answer the stream is left as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // With 0 open and 1 closed, open() returns 1 itself, and closing that would undo the repair.
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

namespace {
// SIGPIPE's action before ignore_broken_pipes(): a parent may have made it
// ignored already.
struct sigaction g_broken_pipe_before {};
bool g_broken_pipes_ignored = false;
}  // namespace

void ignore_broken_pipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  // The flag is set only on success, so the empty saved action is never installed.
  g_broken_pipes_ignored = ::sigaction(SIGPIPE, &action, &g_broken_pipe_before) == 0;
}

void obey_broken_pipes() {
  if (g_broken_pipes_ignored) ::sigaction(SIGPIPE, &g_broken_pipe_before, nullptr);
  g_broken_pipes_ignored = false;
}

std::size_t write_standard_output_once(std::string_view text) {
  // Text still buffered in stdout would otherwise come out after these bytes.
  std::fflush(stdout);
  for (;;) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // The count may be short, and 0 also stands for a failure.
    return n < 0 ? 0 : static_cast<std::size_t>(n);
  }
}

bool std_stream_is_terminal(StdStream stream) {
  switch (stream) {
    case StdStream::input: return isatty(STDIN_FILENO) == 1;
    case StdStream::output: return isatty(STDOUT_FILENO) == 1;
    case StdStream::error: return isatty(STDERR_FILENO) == 1;
  }
  return false;
}

bool std_stream_takes_escapes(StdStream stream) { return std_stream_is_terminal(stream); }

std::optional<std::size_t> std_stream_rows(StdStream stream) {
  const int fd = stream == StdStream::input    ? STDIN_FILENO
                 : stream == StdStream::output ? STDOUT_FILENO
                                               : STDERR_FILENO;
  winsize size{};
  // A terminal that reports 0 rows does not know its height.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return std::nullopt;
  return size.ws_row;
}

std::FILE* binary_standard_output() { return stdout; }

bool is_standard_output(const std::string& path) {
  // Device and inode together identify a file, so another path or a link to it matches too.
  struct stat named {}, output {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

}  // namespace qor
