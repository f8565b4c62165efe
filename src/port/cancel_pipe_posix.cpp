#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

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
  close();
  int fds[2];
  if (::pipe(fds) != 0) return errno;
  if (!make_nonblocking_cloexec(fds[0]) || !make_nonblocking_cloexec(fds[1])) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return error;
  }
  const std::lock_guard lock(write_mutex_);
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  return 0;
}

void CancelPipe::close() {
  const std::lock_guard lock(write_mutex_);
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
  read_fd_ = write_fd_ = -1;
}

// Under the lock: a cancel from another thread while the port opens or
// closes neither reads a half-set descriptor nor writes to one closed (and
// perhaps reused for another file) meanwhile.
void CancelPipe::cancel() {
  const std::lock_guard lock(write_mutex_);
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
