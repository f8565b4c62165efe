// The TCP socket against a listener on the loopback interface
// (support/tcp_listener.h), which plays the port server: it sends, does not
// read, closes or resets the connection as each case needs.
#include "port/tcp_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <numeric>
#include <string>
#include <thread>

#include "support/deadlines.h"
#include "support/tcp_listener.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using ::testing::Eq;
using ::testing::Matcher;
using testing::SOCKET_TIMEOUT;
using ::testing::StartsWith;
using testing::TcpListener;

// A receive buffer small enough that a peer which does not read stops taking
// data soon.
constexpr int SMALL_BUFFER = 4096;
// Larger than what the socket buffers of both ends hold together.
constexpr std::size_t MORE_THAN_BUFFERS = 32 * 1024 * 1024;
// Lets a thread get into its blocking call before it is woken; the case
// holds either way.
constexpr auto SETTLE = 50ms;

Bytes text(std::string_view characters) { return Bytes(characters.begin(), characters.end()); }

Bytes all_byte_values() {
  Bytes bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

// A pattern that shows lost, doubled or reordered bytes.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return bytes;
}

std::string endpoint(const std::string& host, std::uint16_t port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

// A listener, or nothing where the address cannot be listened on (a machine
// without IPv6).
std::unique_ptr<TcpListener> listen_on(const std::string& address, int receive_buffer = 0) {
  try {
    return std::make_unique<TcpListener>(address, receive_buffer);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Reads until `count` bytes came or a read waited in vain.
Bytes read_count(TcpSocket& socket, std::size_t count) {
  Bytes received;
  while (received.size() < count) {
    Bytes part = socket.read(count - received.size(), SOCKET_TIMEOUT);
    if (part.empty()) break;
    received.insert(received.end(), part.begin(), part.end());
  }
  return received;
}

// Writes to a connection the peer ended until a write fails: the first may
// still go out before the peer's reset comes back.
PortError::Kind write_until_failure(TcpSocket& socket, std::string& message) {
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      socket.write(text("x"), SOCKET_TIMEOUT);
    } catch (const PortError& error) {
      message = error.what();
      return error.kind();
    }
    std::this_thread::sleep_for(10ms);
  }
  message = "every write went out";
  return PortError::Kind::failed;
}

class TcpSocketTest : public ::testing::Test {
 protected:
  void connect(int receive_buffer = 0) {
    peer_ = std::make_unique<TcpListener>("127.0.0.1", receive_buffer);
    socket_->connect("127.0.0.1", peer_->port(), SOCKET_TIMEOUT);
    peer_->accept();
  }

  // Fills both ends' buffers: the peer takes nothing more from then on.
  void fill_buffers() {
    try {
      socket_->write(pattern(MORE_THAN_BUFFERS), 200ms);
      FAIL() << "the peer took every byte";
    } catch (const PortError& error) {
      ASSERT_EQ(error.kind(), PortError::Kind::stalled) << error.what();
    }
  }

  std::unique_ptr<TcpListener> peer_;
  std::unique_ptr<TcpSocket> socket_ = make_tcp_socket();
};

// --- connecting, by address and by name -----------------------------------

struct ConnectCase {
  const char* name;
  const char* listen_address;
  const char* host;
};

const ConnectCase CONNECT_CASES[] = {
    {"Ipv4", "127.0.0.1", "127.0.0.1"},
    {"Ipv6", "::1", "::1"},
    // Each of the name's addresses is tried: an IPv6 one first finds nothing.
    {"Name", "127.0.0.1", "localhost"},
};

class TcpConnectTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(TcpConnectTest, ExchangesBytesBothWays) {
  const ConnectCase& c = GetParam();
  auto peer = listen_on(c.listen_address);
  if (!peer) GTEST_SKIP() << "cannot listen on " << c.listen_address;
  // A bare system may have no hosts file that names the loopback.
  if (lookup_host(c.host, peer->port())) GTEST_SKIP() << c.host << " has no address here";
  auto socket = make_tcp_socket();
  socket->connect(c.host, peer->port(), SOCKET_TIMEOUT);
  peer->accept();
  EXPECT_TRUE(socket->is_open());

  socket->write(all_byte_values(), SOCKET_TIMEOUT);
  EXPECT_EQ(peer->receive(256), all_byte_values());
  peer->send(all_byte_values());
  EXPECT_EQ(read_count(*socket, 256), all_byte_values());

  // More than the buffers hold: the write waits while the peer reads.
  const Bytes block = pattern(4 * 1024 * 1024);
  auto received = std::async(std::launch::async, [&] { return peer->receive(block.size()); });
  socket->write(block, SOCKET_TIMEOUT);
  EXPECT_EQ(received.get(), block);

  socket->close();
  EXPECT_FALSE(socket->is_open());
  socket->close();
}

TEST_P(TcpConnectTest, FailsNamingHostAndPortWhenNothingListens) {
  const ConnectCase& c = GetParam();
  auto peer = listen_on(c.listen_address);
  if (!peer) GTEST_SKIP() << "cannot listen on " << c.listen_address;
  const std::uint16_t port = peer->port();
  peer->stop_listening();
  auto socket = make_tcp_socket();
  try {
    socket->connect(c.host, port, SOCKET_TIMEOUT);
    FAIL() << "connected to a closed port";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::failed);
    const std::string prefix = "connecting to " + endpoint(c.host, port) + ": ";
    EXPECT_THAT(error.what(), StartsWith(prefix));
    EXPECT_GT(std::string(error.what()).size(), prefix.size()) << "no reason given";
  }
  EXPECT_FALSE(socket->is_open());
}

INSTANTIATE_TEST_SUITE_P(Addresses, TcpConnectTest, ::testing::ValuesIn(CONNECT_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// --- reads -------------------------------------------------------------------

TEST_F(TcpSocketTest, ReadReturnsWhatIsWaitingUpToMax) {
  connect();
  peer_->send(text("abcdef"));
  EXPECT_EQ(socket_->read(2, SOCKET_TIMEOUT), text("ab"));
  // The six bytes came in one segment.
  EXPECT_EQ(socket_->in_waiting(), 4u);
  EXPECT_EQ(socket_->read(16, SOCKET_TIMEOUT), text("cdef"));
  EXPECT_EQ(socket_->in_waiting(), 0u);
}

TEST_F(TcpSocketTest, ReadTimeoutReturnsEmptyAndLeavesTheConnectionUsable) {
  connect();
  EXPECT_TRUE(socket_->read(16, 20ms).empty());
  EXPECT_TRUE(socket_->read(16, 0ms).empty());
  peer_->send(text("x"));
  EXPECT_EQ(socket_->read(16, SOCKET_TIMEOUT), text("x"));
}

TEST_F(TcpSocketTest, CancelReadWakesABlockedRead) {
  connect();
  auto read = std::async(std::launch::async, [&] { return socket_->read(16, SOCKET_TIMEOUT); });
  std::this_thread::sleep_for(SETTLE);
  socket_->cancel_read();
  const bool woke = read.wait_for(SOCKET_TIMEOUT) == std::future_status::ready;
  if (!woke) peer_->send(text("!"));  // releases the read so the test can end
  ASSERT_TRUE(woke) << "the read was not woken";
  EXPECT_TRUE(read.get().empty());
  // The reads after it wait as usual.
  peer_->send(text("x"));
  EXPECT_EQ(socket_->read(16, SOCKET_TIMEOUT), text("x"));
}

TEST_F(TcpSocketTest, CancelBeforeAReadEndsTheNextReadOnly) {
  connect();
  socket_->cancel_read();
  socket_->cancel_read();
  peer_->send(text("ab"));
  EXPECT_TRUE(socket_->read(16, SOCKET_TIMEOUT).empty());
  EXPECT_EQ(read_count(*socket_, 2), text("ab"));
}

// --- the peer ends the connection ---------------------------------------------

struct PeerEndCase {
  const char* name;
  void (TcpListener::*end)();
  Matcher<std::string> read_error;
};

const PeerEndCase PEER_END_CASES[] = {
    {"Closes", &TcpListener::close, Eq("read failed: the connection was closed by the other end")},
    {"Resets", &TcpListener::reset, StartsWith("read failed: ")},
};

class TcpPeerEndTest : public TcpSocketTest, public ::testing::WithParamInterface<PeerEndCase> {};

TEST_P(TcpPeerEndTest, ReadsAndWritesFailAsGone) {
  const PeerEndCase& c = GetParam();
  connect();
  ((*peer_).*c.end)();
  // The end is seen without reading, once it has arrived.
  bool seen = false;
  for (const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
       !seen && std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(1ms)) {
    try {
      socket_->check_connected();
    } catch (const PortError& error) {
      EXPECT_EQ(error.kind(), PortError::Kind::gone) << error.what();
      seen = true;
    }
  }
  EXPECT_TRUE(seen) << "check_connected() never saw the end";
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      socket_->read(16, SOCKET_TIMEOUT);
      FAIL() << "read after the peer ended the connection";
    } catch (const PortError& error) {
      EXPECT_EQ(error.kind(), PortError::Kind::gone) << error.what();
      EXPECT_THAT(error.what(), c.read_error);
    }
  }
  // Also shows that a write to an ended connection raises no SIGPIPE.
  std::string message;
  EXPECT_EQ(write_until_failure(*socket_, message), PortError::Kind::gone) << message;
  EXPECT_THAT(message, StartsWith("write failed: "));
}

INSTANTIATE_TEST_SUITE_P(Peer, TcpPeerEndTest, ::testing::ValuesIn(PEER_END_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TcpSocketTest, BytesSentBeforeThePeerClosedAreReadFirst) {
  connect();
  peer_->send(text("bye"));
  peer_->close();
  EXPECT_EQ(read_count(*socket_, 3), text("bye"));
  EXPECT_THROW(socket_->read(16, SOCKET_TIMEOUT), PortError);
}

// A close with bytes still unread must not reset the connection: a reset
// can make the peer drop the last bytes written before it.
TEST_F(TcpSocketTest, CloseWithBytesUnreadEndsInOrderAfterTheLastWrite) {
  connect();
  peer_->send(text("never read"));
  const auto deadline = std::chrono::steady_clock::now() + SOCKET_TIMEOUT;
  while (socket_->in_waiting() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  socket_->write(text("last"), SOCKET_TIMEOUT);
  socket_->close();
  EXPECT_EQ(peer_->receive(5), text("last"));
}

// --- writes ------------------------------------------------------------------

TEST_F(TcpSocketTest, WriteStallsWhenThePeerDoesNotReadAndCountsWhatWent) {
  connect(SMALL_BUFFER);
  const Bytes data = pattern(MORE_THAN_BUFFERS);
  std::size_t written = 0;
  try {
    socket_->write(data, 200ms);
    FAIL() << "the peer took every byte";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::stalled);
    EXPECT_STREQ(error.what(), "write stalled: the connection took no data for 200 ms");
    written = error.written();
  }
  ASSERT_GT(written, 0u);
  ASSERT_LT(written, data.size());
  // What went is what the peer gets, no more and no less.
  EXPECT_EQ(peer_->receive(written),
            Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(written)));
}

TEST_F(TcpSocketTest, CancelWriteEndsABlockedWrite) {
  connect(SMALL_BUFFER);
  fill_buffers();
  auto write = std::async(std::launch::async, [&] {
    try {
      socket_->write(text("more"), 0ms);
      return PortError::Kind::failed;
    } catch (const PortError& error) {
      return error.kind();
    }
  });
  std::this_thread::sleep_for(SETTLE);
  socket_->cancel_write();
  const bool woke = write.wait_for(SOCKET_TIMEOUT) == std::future_status::ready;
  if (!woke) peer_->reset();  // fails the write so the test can end
  ASSERT_TRUE(woke) << "the write was not woken";
  EXPECT_EQ(write.get(), PortError::Kind::cancelled);
}

TEST_F(TcpSocketTest, CancelBeforeAWriteEndsTheNextWriteOnly) {
  connect();
  socket_->cancel_write();
  socket_->cancel_write();
  try {
    socket_->write(text("abc"), SOCKET_TIMEOUT);
    FAIL() << "the write was not cancelled";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::cancelled);
    EXPECT_EQ(error.written(), 0u);
  }
  socket_->write(text("def"), SOCKET_TIMEOUT);
  EXPECT_EQ(peer_->receive(3), text("def"));
}

TEST_F(TcpSocketTest, UnconnectedSocketRefusesReadsAndWrites) {
  EXPECT_FALSE(socket_->is_open());
  EXPECT_THROW(socket_->read(1, 0ms), PortError);
  EXPECT_THROW(socket_->write(text("x"), 0ms), PortError);
  EXPECT_THROW(socket_->in_waiting(), PortError);
}

// --- names ---------------------------------------------------------------------

// A label of 64 characters is longer than a host name may have: the lookup
// fails before any query leaves the machine.
const std::string IMPOSSIBLE_HOST = std::string(64, 'a') + ".invalid";

TEST(TcpLookupTest, NameThatCannotExistHasAReasonAndConnectSaysSo) {
  const std::optional<std::string> reason = lookup_host(IMPOSSIBLE_HOST, 4001);
  ASSERT_TRUE(reason.has_value());
  EXPECT_FALSE(reason->empty());
  auto socket = make_tcp_socket();
  try {
    socket->connect(IMPOSSIBLE_HOST, 4001, SOCKET_TIMEOUT);
    FAIL() << "connected to a host that cannot exist";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::failed);
    const std::string prefix = "connecting to " + IMPOSSIBLE_HOST + ":4001: ";
    EXPECT_THAT(error.what(), StartsWith(prefix));
    EXPECT_GT(std::string(error.what()).size(), prefix.size()) << "no reason given";
  }
}

TEST(TcpLookupTest, LoopbackAddressesHaveNoReason) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    EXPECT_EQ(lookup_host(host, 4001), std::nullopt) << host;
  }
}

}  // namespace
}  // namespace qor
