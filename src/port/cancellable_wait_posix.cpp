/*
 * Waits on a descriptor and the cancel pipe in a single poll() call.
 */
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "port/cancellable_wait.h"

namespace qor {

int poll_milliseconds(std::chrono::steady_clock::duration left) {
  // 0.2 ms left becomes 1, not a 0 that returns at once; a negative rest is clamped to 0, as
  // poll() takes -1 for no limit.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

bool DescriptorWait::hung_up() const { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

DescriptorWait wait_for_descriptor(int fd, short events, CancelPipe& cancel, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {cancel.read_fd(), POLLIN, 0}};
  DescriptorWait wait;
  if (::poll(fds, 2, timeout_ms) < 0) {
    if (errno != EINTR) wait.error = errno;
    return wait;
  }
  // A cancel wins over a ready descriptor, whose events go unreported here.
  if (fds[1].revents != 0) {
    cancel.take();
    wait.cancelled = true;
    return wait;
  }
  wait.revents = fds[0].revents;
  return wait;
}

}  // namespace qor
