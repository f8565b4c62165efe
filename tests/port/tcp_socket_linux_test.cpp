// The TCP socket's own settings and its stall limit, seen from the system:
// the connection sends small writes at once (TCP_NODELAY), and a write to a
// peer that reads slowly but steadily never counts as stalled, the limit
// running from the last byte the connection took. The slow peer is in a
// network of the test's own whose connections keep a few KiB, so that its
// reads free room at once.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>

#include "port/tcp_socket.h"
#include "support/deadlines.h"
#include "support/private_network.h"
#include "support/tcp_listener.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// The TCP_NODELAY setting of this process's socket connected to `port`.
std::optional<int> no_delay_of_connection_to(std::uint16_t port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        peer.ss_family != AF_INET)
      continue;
    if (ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) != port) continue;
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) continue;
    return value;
  }
  return std::nullopt;
}

TEST(TcpSocketSystem, SmallWritesGoOutAtOnce) {
  testing::TcpListener peer;
  auto socket = make_tcp_socket();
  socket->connect("127.0.0.1", peer.port(), testing::SOCKET_TIMEOUT);
  peer.accept();
  const std::optional<int> no_delay = no_delay_of_connection_to(peer.port());
  ASSERT_TRUE(no_delay.has_value());
  EXPECT_NE(*no_delay, 0);
}

TEST(TcpSocketSystem, AWriteToASlowButSteadyPeerNeverStalls) {
  std::thread body([] {
    if (auto why = testing::enter_private_network_with_small_buffers()) GTEST_SKIP() << *why;
    testing::TcpListener peer;
    auto socket = make_tcp_socket();
    socket->connect("127.0.0.1", peer.port(), testing::SOCKET_TIMEOUT);
    peer.accept();
    constexpr std::size_t SIZE = 64 * 1024, PIECE = 2048;
    Bytes received;
    std::thread reader([&] {
      while (received.size() < SIZE) {
        std::this_thread::sleep_for(100ms);
        const Bytes part = peer.receive(std::min(PIECE, SIZE - received.size()));
        if (part.empty()) break;
        received.insert(received.end(), part.begin(), part.end());
      }
    });
    Bytes data(SIZE);
    for (std::size_t i = 0; i < SIZE; ++i) data[i] = static_cast<std::uint8_t>(i % 253);
    // Taking it all lasts seconds; no 1 s passes without progress.
    EXPECT_NO_THROW(socket->write(data, 1000ms));
    reader.join();
    EXPECT_TRUE(received == data);
  });
  body.join();
}

}  // namespace
}  // namespace qor
