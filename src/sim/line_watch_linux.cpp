/*
 * Turns inotify records for one path into a list of opens and closes in the order they were read.
 * The descriptor is non-blocking, so take_events can read until nothing is left and then return.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sim/line_watch.h"

namespace qor::sim {

LineWatch::LineWatch(const std::string& path) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify");
  // IN_CLOSE covers closes of both writable and read-only descriptors.
  if (inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "cannot watch " + path);
  }
}

LineWatch::~LineWatch() { ::close(fd_); }

std::vector<LineWatch::Event> LineWatch::take_events() {
  std::vector<Event> events;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if (event.mask & IN_OPEN) events.push_back(Event::opened);
      if (event.mask & IN_CLOSE) events.push_back(Event::closed);
      // A record is its fixed part plus event.len bytes of name, so both are skipped to reach the
      // next.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return events;
}

}  // namespace qor::sim
