// The TCP socket over Winsock: a non-blocking socket whose network events
// (WSAEventSelect) signal one event object, waited on together with manual-
// reset cancel events, so that the connect is bounded, a read has its timeout,
// a write its stall limit, and another thread can end either at once.
//
// The socket has one event object, but a reading and a writing thread wait
// at the same time. Whichever thread wakes on it takes the recorded network
// events (WSAEnumNetworkEvents, which resets it) and passes them on through
// one ready event per direction; each thread resets its own ready event
// before it tries to receive or send, and waits only after that attempt
// would block, so no readiness is lost between them.
#include "base/windows_include.h"
#include "port/tcp_socket.h"
// windows.h first
#include <fmt/format.h>
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "port/endpoint_text.h"
#include "port/win32_error.h"
#include "port/win32_text.h"

namespace qor {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once, for the life of the program, on first use; a
// function-local static makes that safe from any thread. Returns 0 or the
// reason it could not start.
int winsock_started() {
  static const int error = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return error;
}

void require_winsock(std::string_view context) {
  if (const int error = winsock_started(); error != 0) {
    throw win32_error(context, static_cast<unsigned long>(error), PortError::Kind::failed);
  }
}

// A wait's milliseconds, rounded up so that it never ends early.
DWORD wait_milliseconds(Clock::duration left) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::clamp<decltype(ms)>(ms, 0, INFINITE - 1));
}

// The errors of a connection that ended or broke: the peer reset or shut it,
// the keepalive or retransmissions gave up, the route or the network went
// away.
bool connection_gone_error(int error) {
  return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAENETRESET ||
         error == WSAESHUTDOWN || error == WSAETIMEDOUT || error == WSAENOTCONN ||
         error == WSAEHOSTUNREACH || error == WSAENETUNREACH || error == WSAENETDOWN ||
         error == WSAEDISCON;
}

PortError socket_error(std::string_view context, int error) {
  return win32_error(
      context, static_cast<unsigned long>(error),
      connection_gone_error(error) ? PortError::Kind::gone : PortError::Kind::failed);
}

PortError closed_by_peer(std::string_view what_failed) {
  return PortError(fmt::format("{}: the connection was closed by the other end", what_failed),
                   PortError::Kind::gone);
}

PortError with_written(const PortError& error, std::size_t written) {
  return PortError(error.what(), error.kind(), written);
}

// GetAddrInfoW()'s list, freed with the value.
class Win32HostAddresses final : public HostAddresses {
 public:
  Win32HostAddresses(std::string host, std::uint16_t port) : HostAddresses(std::move(host), port) {}
  ~Win32HostAddresses() override {
    if (first != nullptr) FreeAddrInfoW(first);
  }
  ADDRINFOW* first = nullptr;
};

// Every address of `host` for a TCP connection, IPv6 and IPv4 alike, without
// AI_ADDRCONFIG (::1 resolves on a machine whose only IPv6 address is the
// loopback). Returns 0 or the Winsock error code.
int look_up(const std::string& host, std::uint16_t port, Win32HostAddresses& addresses) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  const std::wstring service = std::to_wstring(port);
  return GetAddrInfoW(widen(host).c_str(), service.c_str(), &hints, &addresses.first);
}

HANDLE make_event() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) throw win32_error("creating a socket event", GetLastError());
  return event;
}

class Event {
 public:
  Event() : handle_(make_event()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }
  void set() const { SetEvent(handle_); }
  void reset() const { ResetEvent(handle_); }
  // True, and reset, when it was set: several sets count as one.
  bool take() const {
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0) return false;
    ResetEvent(handle_);
    return true;
  }

 private:
  HANDLE handle_;
};

class OwnedSocket {
 public:
  explicit OwnedSocket(SOCKET socket) : socket_(socket) {}
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  ~OwnedSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  SOCKET get() const { return socket_; }
  SOCKET release() { return std::exchange(socket_, INVALID_SOCKET); }

 private:
  SOCKET socket_;
};

bool set_flag_option(SOCKET socket, int level, int name) {
  const BOOL on = TRUE;
  return setsockopt(socket, level, name, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

enum class Woke { ready, cancelled, timed_out };

// How long a close waits for the peer to close its side.
constexpr std::chrono::milliseconds CLOSE_LINGER{250};

// Threads: one thread reads (read, in_waiting); another writes and calls
// cancel_read(). socket_ changes only in connect() and close(), which run
// while no other thread uses the socket; the events live as long as the
// object.
class Win32TcpSocket : public TcpSocket {
 public:
  ~Win32TcpSocket() override { close(); }

  void connect(const HostAddresses& host, std::chrono::milliseconds timeout) override {
    close();
    const std::string context =
        fmt::format("connecting to {}", endpoint_text(host.host(), host.port()));
    require_winsock(context);
    if (cancel_.take()) throw connect_cancelled(context);
    const auto deadline = Clock::now() + timeout;
    const auto& addresses = static_cast<const Win32HostAddresses&>(host);
    int last_error = 0;
    for (const ADDRINFOW* address = addresses.first; address != nullptr;
         address = address->ai_next) {
      if (last_error != 0 && Clock::now() >= deadline) break;
      const SOCKET socket = connect_one(*address, deadline, last_error);
      if (socket == INVALID_SOCKET) {
        if (last_error == WSAECANCELLED) throw connect_cancelled(context);
        continue;
      }
      read_ready_.reset();
      write_ready_.reset();
      socket_ = socket;
      return;
    }
    if (last_error == WSAETIMEDOUT) {
      throw PortError(fmt::format("{}: no connection within {} ms", context, timeout.count()));
    }
    throw win32_error(context, static_cast<unsigned long>(last_error), PortError::Kind::failed);
  }

  // A socket closed with bytes unread sends a reset, and a reset makes the
  // peer drop what it has not read yet of ours: the last command of a run.
  // So the connection is half-closed first, and what still comes is read
  // and dropped until the peer closes too, for at most CLOSE_LINGER.
  void close() override {
    if (!is_open()) return;
    if (shutdown(socket_, SD_SEND) == 0) {
      const auto deadline = Clock::now() + CLOSE_LINGER;
      char scrap[4096];
      for (;;) {
        read_ready_.reset();
        const int n = recv(socket_, scrap, static_cast<int>(sizeof scrap), 0);
        if (n > 0) continue;
        if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) break;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        if (wait(read_ready_, cancel_, wait_milliseconds(left)) != Woke::ready) break;
      }
    }
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    socket_event_.reset();
    // A cancel meant for this connection does not end the next one's calls;
    // one that comes before a connect ends that connect at once.
    cancel_.reset();
    write_cancel_.reset();
  }

  bool is_open() const override { return socket_ != INVALID_SOCKET; }

  // A pending cancel (from while no read was waiting, or one that raced with
  // the start of this read) makes this read return empty at once, and only
  // this one.
  Bytes read(std::size_t max, std::chrono::milliseconds timeout) override {
    require_open("read failed");
    if (cancel_.take() || max == 0) return {};
    Bytes buffer(std::min<std::size_t>(max, INT_MAX));
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      read_ready_.reset();
      const int n =
          recv(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
      if (n > 0) {
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
      }
      if (n == 0) throw closed_by_peer("read failed");
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) throw socket_error("read failed", error);
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return {};
      // After a timeout, one more receive takes what came at the last moment.
      if (wait(read_ready_, cancel_, wait_milliseconds(left)) == Woke::cancelled) return {};
    }
  }

  std::size_t in_waiting() override {
    require_open("counting waiting bytes failed");
    u_long count = 0;
    if (ioctlsocket(socket_, FIONREAD, &count) != 0) {
      throw socket_error("counting waiting bytes failed", WSAGetLastError());
    }
    return count;
  }

  // Waits while the socket's send buffer is full, for as long as the peer
  // keeps taking bytes; the stall timeout counts from the last bytes sent.
  void write(std::span<const std::uint8_t> data, std::chrono::milliseconds stall_timeout) override {
    require_open("write failed");
    std::size_t done = 0;
    if (write_cancel_.take()) throw cancelled(done);
    auto last_progress = Clock::now();
    while (done < data.size()) {
      write_ready_.reset();
      const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - done, INT_MAX));
      const int n = send(socket_, reinterpret_cast<const char*>(data.data() + done), chunk, 0);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        last_progress = Clock::now();
        continue;
      }
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) throw with_written(socket_error("write failed", error), done);
      // The send buffer is full: the peer reads slower than we write, or
      // not at all.
      DWORD wait_ms = INFINITE;
      if (stall_timeout > std::chrono::milliseconds::zero()) {
        const auto left = last_progress + stall_timeout - Clock::now();
        if (left <= Clock::duration::zero()) {
          throw PortError(fmt::format("write stalled: the connection took no data for {} ms",
                                      stall_timeout.count()),
                          PortError::Kind::stalled, done);
        }
        wait_ms = wait_milliseconds(left);
      }
      if (wait(write_ready_, write_cancel_, wait_ms) == Woke::cancelled) throw cancelled(done);
    }
  }

  // A peek finds the peer's end once the bytes before it are read.
  void check_connected() override {
    require_open("checking the connection failed");
    char next = 0;
    const int n = recv(socket_, &next, 1, MSG_PEEK);
    if (n == 0)
      throw PortError("the connection was closed by the other end", PortError::Kind::gone);
    if (n < 0) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) throw socket_error("connection failed", error);
    }
  }

  void cancel_read() override { cancel_.set(); }
  void cancel_write() override { write_cancel_.set(); }

 private:
  // One address: a non-blocking connect, bounded by what is left until
  // `deadline` and ended by cancel_read(). Returns the connected socket,
  // with its network events selected, or INVALID_SOCKET with `error` set
  // (WSAECANCELLED for a cancel).
  SOCKET connect_one(const ADDRINFOW& address, Clock::time_point deadline, int& error) {
    socket_event_.reset();
    OwnedSocket owned(WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                 nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    const SOCKET socket = owned.get();
    if (socket == INVALID_SOCKET) {
      error = WSAGetLastError();
      return INVALID_SOCKET;
    }
    // Small writes go out at once: a command to a board is often a few
    // bytes, and the reply waits for it. Keepalive finds a peer that went
    // away while nothing was sent. The event selection also makes the
    // socket non-blocking.
    if (!set_flag_option(socket, IPPROTO_TCP, TCP_NODELAY) ||
        !set_flag_option(socket, SOL_SOCKET, SO_KEEPALIVE) ||
        WSAEventSelect(socket, socket_event_.get(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) !=
            0) {
      error = WSAGetLastError();
      return INVALID_SOCKET;
    }
    acknowledge_at_once(socket);
    if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
      return owned.release();
    }
    if (const int refused = WSAGetLastError(); refused != WSAEWOULDBLOCK) {
      error = refused;
      return INVALID_SOCKET;
    }
    for (;;) {
      const DWORD wait_ms = wait_milliseconds(deadline - Clock::now());
      HANDLE waited[] = {cancel_.get(), socket_event_.get()};
      const DWORD woke =
          wait_ms == 0 ? WAIT_TIMEOUT : WaitForMultipleObjects(2, waited, FALSE, wait_ms);
      if (woke == WAIT_OBJECT_0) {
        cancel_.reset();
        error = WSAECANCELLED;
        return INVALID_SOCKET;
      }
      if (woke == WAIT_TIMEOUT) {
        error = WSAETIMEDOUT;
        return INVALID_SOCKET;
      }
      // Events other than the connect's (data that came at once) are found
      // again by the first receive, which does not wait before it tries.
      WSANETWORKEVENTS events{};
      if (WSAEnumNetworkEvents(socket, socket_event_.get(), &events) != 0) {
        error = WSAGetLastError();
        return INVALID_SOCKET;
      }
      if ((events.lNetworkEvents & FD_CONNECT) == 0) continue;
      if (events.iErrorCode[FD_CONNECT_BIT] != 0) {
        error = events.iErrorCode[FD_CONNECT_BIT];
        return INVALID_SOCKET;
      }
      return owned.release();
    }
  }

  // A peer that waits for our acknowledgement before it sends more (a
  // server with Nagle's algorithm on, as port servers often have) would
  // otherwise wait for our delayed one, up to 200 ms on Windows: a pause in
  // the middle of a reply, and in every answer of a negotiation. Systems
  // that cannot change it keep delaying.
  static void acknowledge_at_once(SOCKET socket) {
    DWORD every_segment = 1;
    DWORD returned = 0;
    WSAIoctl(socket, SIO_TCP_SET_ACK_FREQUENCY, &every_segment, sizeof every_segment, nullptr, 0,
             &returned, nullptr, nullptr);
  }

  // Waits until `ready` is set, the socket has network events (taken and
  // passed on here; the caller tries again either way), `cancel` is set
  // (taken), or `wait_ms` passes.
  Woke wait(const Event& ready, const Event& cancel, DWORD wait_ms) {
    HANDLE events[] = {cancel.get(), ready.get(), socket_event_.get()};
    const DWORD woke = WaitForMultipleObjects(3, events, FALSE, wait_ms);
    if (woke == WAIT_OBJECT_0) {
      cancel.reset();
      return Woke::cancelled;
    }
    if (woke == WAIT_OBJECT_0 + 2) take_network_events();
    if (woke == WAIT_TIMEOUT) return Woke::timed_out;
    if (woke == WAIT_FAILED) throw win32_error("waiting on the connection failed", GetLastError());
    return Woke::ready;
  }

  // A failure to take the events wakes both directions: their next receive
  // or send says what went wrong.
  void take_network_events() {
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(socket_, socket_event_.get(), &events) != 0) {
      events.lNetworkEvents = FD_CLOSE;
    }
    if ((events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) read_ready_.set();
    if ((events.lNetworkEvents & (FD_WRITE | FD_CLOSE)) != 0) write_ready_.set();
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

  SOCKET socket_ = INVALID_SOCKET;
  Event socket_event_;
  Event read_ready_;
  Event write_ready_;
  Event cancel_;
  Event write_cancel_;
};

}  // namespace

std::unique_ptr<TcpSocket> make_tcp_socket() { return std::make_unique<Win32TcpSocket>(); }

std::variant<std::shared_ptr<const HostAddresses>, std::string> look_up_host(
    const std::string& host, std::uint16_t port) {
  if (const int error = winsock_started(); error != 0) {
    return system_message(static_cast<unsigned long>(error));
  }
  auto addresses = std::make_shared<Win32HostAddresses>(host, port);
  if (const int code = look_up(host, port, *addresses); code != 0) {
    return system_message(static_cast<unsigned long>(code));
  }
  return addresses;
}

}  // namespace qor
