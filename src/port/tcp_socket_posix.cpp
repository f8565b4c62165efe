// The TCP socket on POSIX systems: a non-blocking socket driven with poll(),
// which bounds the connect, the read timeout and the write stall, and watches
// the self-pipes through which another thread cancels a waiting read or
// write, as the serial port does.
#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <utility>

#include "port/cancellable_wait.h"
#include "port/posix_error.h"
#include "port/endpoint_text.h"
#include "port/tcp_socket.h"

// Systems without MSG_NOSIGNAL keep SIGPIPE away with SO_NOSIGPIPE instead
// (set in connect()).
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace qor {
namespace {

using Clock = std::chrono::steady_clock;

// The errors of a connection that ended or broke: the peer reset it, the
// keepalive or retransmissions gave up, the route or the network went away.
bool connection_gone_error(int error) {
  return error == ECONNRESET || error == EPIPE || error == ETIMEDOUT || error == ENOTCONN ||
         error == EHOSTUNREACH || error == ENETUNREACH || error == ENETDOWN ||
         error == ECONNABORTED;
}

PortError socket_error(std::string_view context, int error) {
  return posix_error(
      context, error,
      connection_gone_error(error) ? PortError::Kind::gone : PortError::Kind::failed);
}

PortError closed_by_peer(std::string_view what_failed) {
  return PortError(fmt::format("{}: the connection was closed by the other end", what_failed),
                   PortError::Kind::gone);
}

// getaddrinfo()'s list, freed with the value.
class PosixHostAddresses final : public HostAddresses {
 public:
  PosixHostAddresses(std::string host, std::uint16_t port) : HostAddresses(std::move(host), port) {}
  ~PosixHostAddresses() override {
    if (first != nullptr) ::freeaddrinfo(first);
  }
  addrinfo* first = nullptr;
};

// Every address of `host` for a TCP connection, IPv6 and IPv4 alike. Without
// AI_ADDRCONFIG, so that ::1 resolves on a machine whose only IPv6 address is
// the loopback. Returns 0 or getaddrinfo()'s code.
int look_up(const std::string& host, std::uint16_t port, PosixHostAddresses& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  return ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.first);
}

std::string lookup_reason(int code) {
  // gai_strerror() returns constant texts; EAI_SYSTEM leaves its reason in errno.
  if (code == EAI_SYSTEM) return std::generic_category().message(errno);
  return ::gai_strerror(code);
}

bool set_flag_option(int fd, int level, int name) {
  const int on = 1;
  return ::setsockopt(fd, level, name, &on, sizeof on) == 0;
}

// How long a close waits for the peer to close its side.
constexpr std::chrono::milliseconds CLOSE_LINGER{250};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Threads: one thread reads (read, in_waiting); another writes and calls
// cancel_read(). fd_ and the cancel pipes change only in connect() and
// close(), which run while no other thread uses the socket.
class PosixTcpSocket : public TcpSocket {
 public:
  // The cancel pipes live as long as the socket, so that a cancel that
  // comes before a connect starts ends it at once.
  PosixTcpSocket() {
    if (const int error = cancel_.open(); error != 0) {
      throw posix_error("creating the read cancel pipe", error);
    }
    if (const int error = write_cancel_.open(); error != 0) {
      throw posix_error("creating the write cancel pipe", error);
    }
  }
  ~PosixTcpSocket() override { close(); }

  void connect(const HostAddresses& host, std::chrono::milliseconds timeout) override {
    close();
    const std::string context =
        fmt::format("connecting to {}", endpoint_text(host.host(), host.port()));
    if (cancel_.take()) throw connect_cancelled(context);
    const auto deadline = Clock::now() + timeout;
    const auto& addresses = static_cast<const PosixHostAddresses&>(host);
    int last_error = 0;
    for (const addrinfo* address = addresses.first; address != nullptr;
         address = address->ai_next) {
      if (last_error != 0 && Clock::now() >= deadline) break;
      const int fd = connect_one(*address, deadline, last_error);
      if (fd >= 0) {
        fd_ = fd;
        return;
      }
      if (last_error == ECANCELED) throw connect_cancelled(context);
    }
    if (last_error == ETIMEDOUT) {
      throw PortError(fmt::format("{}: no connection within {} ms", context, timeout.count()));
    }
    throw posix_error(context, last_error, PortError::Kind::failed);
  }

  // A socket closed with bytes unread sends a reset, and a reset makes the
  // peer drop what it has not read yet of ours: the last command of a run.
  // So the connection is half-closed first, and what still comes is read
  // and dropped until the peer closes too, for at most CLOSE_LINGER.
  void close() override {
    if (!is_open()) return;
    if (::shutdown(fd_, SHUT_WR) == 0) {
      const auto deadline = Clock::now() + CLOSE_LINGER;
      std::uint8_t scrap[4096];
      for (;;) {
        const ssize_t n = ::recv(fd_, scrap, sizeof scrap, 0);
        if (n > 0) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, poll_milliseconds(left)) < 0 && errno != EINTR) break;
      }
    }
    ::close(fd_);
    fd_ = -1;
    // A cancel meant for this connection does not end the next one's calls.
    cancel_.take();
    write_cancel_.take();
  }

  bool is_open() const override { return fd_ >= 0; }

  // A pending cancel (from while no read was waiting, or one that raced with
  // the start of this read) makes this read return empty at once, and only
  // this one.
  Bytes read(std::size_t max, std::chrono::milliseconds timeout) override {
    require_open("read failed");
    if (cancel_.take() || max == 0) return {};
    Bytes buffer(max);
    const auto deadline = Clock::now() + timeout;
    bool hung_up = false;
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer.data(), max, 0);
      if (n > 0) {
        acknowledge_at_once();
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
      }
      if (n == 0) throw closed_by_peer("read failed");
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw socket_error("read failed", errno);
      if (hung_up) throw pending_error("read failed");

      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return {};
      const DescriptorWait wait = wait_for_descriptor(fd_, POLLIN, cancel_, poll_milliseconds(left));
      if (wait.error != 0) throw posix_error("waiting for input failed", wait.error);
      if (wait.cancelled) return {};
      // The next recv() returns what is left or says what went wrong.
      hung_up = wait.hung_up();
    }
  }

  std::size_t in_waiting() override {
    require_open("counting waiting bytes failed");
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) {
      throw socket_error("counting waiting bytes failed", errno);
    }
    return static_cast<std::size_t>(std::max(count, 0));
  }

  // The peer's end shows in poll() at once: a hang-up or an error, and on
  // Linux the peer's half-close even while bytes wait before it; elsewhere
  // the end is seen once the bytes before it are read.
  void check_connected() override {
    require_open("checking the connection failed");
    short events = POLLIN;
#ifdef POLLRDHUP
    events |= POLLRDHUP;
#endif
    pollfd fd{fd_, events, 0};
    if (::poll(&fd, 1, 0) <= 0) return;
    if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      throw pending_error("connection failed");
    const PortError closed("the connection was closed by the other end", PortError::Kind::gone);
#ifdef POLLRDHUP
    if ((fd.revents & POLLRDHUP) != 0) throw closed;
#endif
    std::uint8_t next = 0;
    if (::recv(fd_, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0) throw closed;
  }

  // Waits while the socket's send buffer is full, for as long as the peer
  // keeps taking bytes; the stall timeout counts from the last bytes sent.
  void write(std::span<const std::uint8_t> data, std::chrono::milliseconds stall_timeout) override {
    require_open("write failed");
    std::size_t done = 0;
    if (write_cancel_.take()) throw cancelled(done);
    auto last_progress = Clock::now();
    bool hung_up = false;
    while (done < data.size()) {
      const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        last_progress = Clock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        throw with_written(socket_error("write failed", errno), done);
      }
      if (hung_up) throw with_written(pending_error("write failed"), done);
      // The send buffer is full: the peer reads slower than we write, or
      // not at all.
      int wait = -1;
      if (stall_timeout > std::chrono::milliseconds::zero()) {
        wait = poll_milliseconds(last_progress + stall_timeout - Clock::now());
        if (wait == 0) {
          throw PortError(fmt::format("write stalled: the connection took no data for {} ms",
                                      stall_timeout.count()),
                          PortError::Kind::stalled, done);
        }
      }
      const DescriptorWait waited = wait_for_descriptor(fd_, POLLOUT, write_cancel_, wait);
      if (waited.error != 0)
        throw with_written(posix_error("waiting to write failed", waited.error), done);
      if (waited.cancelled) throw cancelled(done);
      hung_up = waited.hung_up();
    }
  }

  void cancel_read() override { cancel_.cancel(); }
  void cancel_write() override { write_cancel_.cancel(); }

 private:
  // One address: a non-blocking connect, bounded by what is left until
  // `deadline` and ended by cancel_read(). Returns the connected socket, or
  // -1 with `error` set (ECANCELED for a cancel).
  int connect_one(const addrinfo& address, Clock::time_point deadline, int& error) {
    FileDescriptor owned(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    const int fd = owned.get();
    if (fd < 0) {
      error = errno;
      return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      error = errno;
      return -1;
    }
#ifdef SO_NOSIGPIPE
    set_flag_option(fd, SOL_SOCKET, SO_NOSIGPIPE);
#endif
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
      // A connect interrupted by a signal goes on in the background, as one
      // in progress does.
      if (errno != EINPROGRESS && errno != EINTR) {
        error = errno;
        return -1;
      }
      for (;;) {
        const int wait = poll_milliseconds(deadline - Clock::now());
        if (wait == 0) {
          error = ETIMEDOUT;
          return -1;
        }
        const DescriptorWait waited = wait_for_descriptor(fd, POLLOUT, cancel_, wait);
        if (waited.cancelled) {
          error = ECANCELED;
          return -1;
        }
        if (waited.error != 0) {
          error = waited.error;
          return -1;
        }
        if (waited.revents != 0) break;
      }
      int result = 0;
      socklen_t size = sizeof result;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
      if (result != 0) {
        error = result;
        return -1;
      }
    }
    // Small writes go out at once: a command to a board is often a few
    // bytes, and the reply waits for it. Keepalive finds a peer that went
    // away while nothing was sent.
    if (!set_flag_option(fd, IPPROTO_TCP, TCP_NODELAY) ||
        !set_flag_option(fd, SOL_SOCKET, SO_KEEPALIVE)) {
      error = errno;
      return -1;
    }
    return owned.release();
  }

  // A peer that waits for our acknowledgement before it sends more (a
  // server with Nagle's algorithm on, as port servers often have) would
  // otherwise wait for our delayed one, 40 ms on Linux: a pause in the
  // middle of a reply, and in every answer of a negotiation. The system
  // falls back to delaying after a while, so this is renewed on every read.
  void acknowledge_at_once() const {
#ifdef TCP_QUICKACK
    set_flag_option(fd_, IPPROTO_TCP, TCP_QUICKACK);
#endif
  }

  // The error poll() reported on the socket; a hang-up without one means the
  // connection is over.
  PortError pending_error(std::string_view what_failed) const {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error == 0) return closed_by_peer(what_failed);
    return socket_error(what_failed, error);
  }

  static PortError with_written(const PortError& error, std::size_t written) {
    return PortError(error.what(), error.kind(), written);
  }

  static PortError connect_cancelled(std::string_view context) {
    return PortError(fmt::format("{}: cancelled", context));
  }

  static PortError cancelled(std::size_t written) {
    return PortError("write cancelled", PortError::Kind::cancelled, written);
  }

  void require_open(std::string_view what_failed) const {
    if (!is_open()) {
      throw PortError(fmt::format("{}: the socket is not connected", what_failed));
    }
  }

  int fd_ = -1;
  CancelPipe cancel_;
  CancelPipe write_cancel_;
};

}  // namespace

std::unique_ptr<TcpSocket> make_tcp_socket() { return std::make_unique<PosixTcpSocket>(); }

std::variant<std::shared_ptr<const HostAddresses>, std::string> look_up_host(
    const std::string& host, std::uint16_t port) {
  auto addresses = std::make_shared<PosixHostAddresses>(host, port);
  if (const int code = look_up(host, port, *addresses); code != 0) return lookup_reason(code);
  return addresses;
}

}  // namespace qor
