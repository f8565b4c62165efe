/*
 * Turns a cancel into a readable descriptor: cancel() leaves a byte in the pipe, and take() drains
 * it so that a later poll() waits again. Both descriptors are -1 while the pipe is closed, which
 * cancel() and take() check first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "port/cancel_pipe.h"

namespace qor {
namespace {

bool make_nonblocking_cloexec(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
         ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int CancelPipe::open() {
  // Reopening would otherwise leak the descriptors of an earlier open().
  close();
  int fds[2];
  if (::pipe(fds) != 0) return errno;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  if (!make_nonblocking_cloexec(read_fd_) || !make_nonblocking_cloexec(write_fd_)) {
    // Saved now, since the calls inside close() can overwrite errno.
    const int error = errno;
    close();
    return error;
  }
  return 0;
}

void CancelPipe::close() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
  read_fd_ = write_fd_ = -1;
}

void CancelPipe::cancel() {
  if (write_fd_ < 0) return;
  const unsigned char wake = 1;
  // A full pipe already holds a cancel, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = ::write(write_fd_, &wake, 1);
}

bool CancelPipe::take() {
  if (read_fd_ < 0) return false;
  bool cancelled = false;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
    if (n > 0) {
      cancelled = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // An emptied pipe ends the loop here with EAGAIN; this relies on the read end being
      // non-blocking.
      return cancelled;
    }
  }
}

}  // namespace qor
