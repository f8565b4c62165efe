#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <list>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "support/delay_relay.h"
#include "support/loopback_sockets.h"

namespace qor::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Past this much held in one direction the relay stops reading its sender.
constexpr std::size_t HELD_LIMIT = 256 * 1024;

struct Chunk {
  Clock::time_point due;
  Bytes bytes;
  enum class End { none, closed, reset } end = End::none;
};

// One direction of a connection: what was read from `from` and waits to go
// to `to`.
struct Direction {
  int from;
  int to;
  std::deque<Chunk> held{};
  std::size_t held_bytes = 0;
  bool read_done = false;
  std::size_t poll_index = 0;  // where `from` is in this round's poll

  bool due(Clock::time_point now) const { return !held.empty() && held.front().due <= now; }
};

struct Link {
  int client;
  int target;
  Direction up{client, target};
  Direction down{target, client};
  bool done = false;

  void close(Chunk::End how, int toward) {
    if (how == Chunk::End::reset) {
      close_with_reset(toward);
      ::close(toward == client ? target : client);
    } else {
      ::close(client);
      ::close(target);
    }
    done = true;
  }
};

// Holds what `d.from` has, or its end, to go out `delay` from now.
void take_in(Direction& d, std::chrono::milliseconds delay) {
  std::uint8_t buffer[65536];
  ssize_t n = ::read(d.from, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  Chunk chunk{Clock::now() + delay, {}};
  if (n > 0) {
    chunk.bytes.assign(buffer, buffer + n);
    d.held_bytes += chunk.bytes.size();
  } else {
    chunk.end = n == 0 ? Chunk::End::closed : Chunk::End::reset;
    d.read_done = true;
  }
  d.held.push_back(std::move(chunk));
}

// Sends the chunks that are due, as far as `d.to` takes them.
void give_out(Link& link, Direction& d, Clock::time_point now) {
  while (!link.done && d.due(now)) {
    Chunk& chunk = d.held.front();
    if (chunk.end != Chunk::End::none) {
      link.close(chunk.end, d.to);
      return;
    }
    ssize_t n = ::send(d.to, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      link.close(errno == ECONNRESET ? Chunk::End::reset : Chunk::End::closed, d.from);
      return;
    }
    d.held_bytes -= static_cast<std::size_t>(n);
    chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + n);
    if (!chunk.bytes.empty()) return;
    d.held.pop_front();
  }
}

}  // namespace

DelayRelay::DelayRelay(std::string target_host, std::uint16_t target_port,
                       std::chrono::milliseconds delay)
    : target_host_(std::move(target_host)), target_port_(target_port), delay_(delay) {
  listen_fd_ = listen_on_loopback(false, port_);
  set_nonblocking(listen_fd_);
  if (::pipe(wake_) != 0) {
    int error = errno;
    ::close(listen_fd_);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  thread_ = std::thread([this] { run(); });
}

DelayRelay::~DelayRelay() {
  const char stop = 0;
  while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void DelayRelay::run() {
  std::list<Link> links;
  for (;;) {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    auto now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(1);
    for (Link& link : links) {
      for (Direction* d : {&link.up, &link.down}) {
        // A sender that ended, or whose data waits, is not polled at all:
        // it would report its hang-up on every round.
        const bool reading = !d->read_done && d->held_bytes < HELD_LIMIT;
        d->poll_index = fds.size();
        fds.push_back({reading ? d->from : -1, POLLIN, 0});
        if (d->due(now))
          fds.push_back({d->to, POLLOUT, 0});
        else if (!d->held.empty())
          next = std::min(next, d->held.front().due);
      }
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 &&
        errno != EINTR)
      break;
    if (fds[0].revents) break;

    // Read where there is something, then send whatever is due (also where
    // POLLOUT was not asked: its time may have come during the poll).
    for (Link& link : links)
      for (Direction* d : {&link.up, &link.down})
        if (fds[d->poll_index].revents) take_in(*d, delay_);
    if (fds[1].revents & POLLIN) {
      int client = ::accept(listen_fd_, nullptr, nullptr);
      if (client >= 0) {
        ::fcntl(client, F_SETFD, FD_CLOEXEC);
        ++connections_;
        try {
          int target = connect_to(target_host_, target_port_);
          set_nonblocking(client);
          set_nonblocking(target);
          links.emplace_back(client, target);
        } catch (const std::system_error&) {
          ::close(client);  // the target refused: so does the relay
        }
      }
    }
    now = Clock::now();
    for (Link& link : links)
      for (Direction* d : {&link.up, &link.down}) give_out(link, *d, now);
    links.remove_if([](const Link& link) { return link.done; });
  }
  for (Link& link : links)
    if (!link.done) link.close(Chunk::End::closed, link.client);
}

}  // namespace qor::testing
