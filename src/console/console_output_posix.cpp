/*
 * Loops over write(), sleeping in poll() while a non-blocking descriptor is full and retrying at
 * once after EINTR.
 */
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <system_error>

#include "console/console.h"

namespace qor {

void write_to_console(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n >= 0) {
      // A short write, say 3 of 10 bytes, leaves 7 for the next pass.
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else if (errno != EINTR) {
      throw ConsoleError("Writing to the console failed: " +
                         std::system_category().message(errno));
    }
  }
}

}  // namespace qor
