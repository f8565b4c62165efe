// The fixtures of ports on other machines, proven against the real parts:
// ser2net in front of qor-board-sim, the delaying relay, the scripted
// server, each with a plain socket client.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/com_port_option.h"
#include "net/telnet_stream.h"
#include "support/deadlines.h"
#include "support/delay_relay.h"
#include "support/loopback_sockets.h"
#include "support/scripted_telnet_server.h"
#include "support/ser2net_process.h"
#include "support/sim_process.h"
#include "support/spaced_hex.h"

namespace qor::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain client socket, read until what came satisfies a condition.
struct Client {
  // connect_to reports a refused connection by throwing std::system_error, so no Client exists
  // then and the destructor has nothing to close.
  Client(const std::string& host, std::uint16_t port) : fd(connect_to(host, port)) {}
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  void write(const Bytes& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into a failed send instead of a SIGPIPE
    // that would end the test program. A failed ASSERT here leaves only this method; the calling
    // test goes on.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `done(got)`, the end of the connection or TEXT_TIMEOUT.
  const Bytes& read_until(const std::function<bool(const Bytes&)>& done) {
    // One deadline covers the whole call, so a peer that trickles bytes cannot extend it.
    const auto deadline = Clock::now() + TEXT_TIMEOUT;
    // The condition is tried before any read, so bytes kept from an earlier call can satisfy it at
    // once.
    while (!done(got) && !ended && Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      // Polling in 50 ms slices brings the loop back to its deadline check even when nothing
      // arrives.
      if (::poll(&p, 1, 50) <= 0) continue;
      std::uint8_t buffer[4096];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        ended = true;
        // An orderly close reads as 0 and leaves error at 0; a reset fails the read and leaves its
        // errno, such as ECONNRESET.
        error = n < 0 ? errno : 0;
      } else {
        got.insert(got.end(), buffer, buffer + n);
      }
    }
    return got;
  }
  // Counts what has gathered in got since it was last cleared, not only new bytes, and may return
  // more than count when one read brings more.
  const Bytes& read_at_least(std::size_t count) {
    return read_until([&](const Bytes& b) { return b.size() >= count; });
  }
  // The condition is never met, so this reads until the connection ends; false means it was still
  // open after TEXT_TIMEOUT.
  bool read_end() {
    read_until([](const Bytes&) { return false; });
    return ended;
  }

  int fd;
  // Grows across calls; a test clears it before it compares the next reply by itself.
  Bytes got;
  bool ended = false;
  int error = 0;
};

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// With offset 0 this builds the client's request; with SERVER_OFFSET it builds the server's answer
// to the same code.
Bytes com_port_request(std::uint8_t code, const Bytes& value, std::uint8_t offset = 0) {
  Bytes payload{static_cast<std::uint8_t>(code + offset)};
  payload.insert(payload.end(), value.begin(), value.end());
  return telnet_subnegotiation(telnet::COM_PORT_OPTION, payload);
}

// The rate as four bytes, highest first: 0x0001C200 = 65536 + 49664 = 115200.
const Bytes BAUD_115200 = hex("00 01 C2 00");

// Both of ser2net's ports reach the board: the raw one carries the bytes as
// they are; the Telnet one asks for the COM-PORT-OPTION, answers a request
// with its code + 100, and carries the data in between.
TEST(Ser2netProcessTest, ExportsTheBoardRawAndWithComPortOption) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
    SimProcess sim;
    Ser2netProcess ser2net(sim.port(), {.ipv6 = ipv6});
    // The URL needs brackets to keep the address's colons apart from the one before the port; the
    // sockets below use host() instead.
    const std::string host = ipv6 ? "[::1]" : "127.0.0.1";
    EXPECT_EQ(ser2net.rfc2217_url(),
              "rfc2217://" + host + ":" + std::to_string(ser2net.rfc2217_port()));
    EXPECT_EQ(ser2net.socket_url(), "socket://" + host + ":" + std::to_string(ser2net.raw_port()));
    {
      // The inner scope closes the raw client, and the wait for "# closed" after it makes sure the
      // board's port is free before the Telnet client comes.
      Client raw(ser2net.host(), ser2net.raw_port());
      raw.write(hex("55 AA 00"));
      EXPECT_EQ(raw.read_at_least(2), hex("CC 00"));
    }
    ASSERT_TRUE(sim.wait_for_log("# closed"));

    Client telnet(ser2net.host(), ser2net.rfc2217_port());
    const Bytes asked = telnet_option(telnet::DO, telnet::COM_PORT_OPTION);
    // Searched for rather than compared whole, since the server may negotiate other options around
    // this one.
    telnet.read_until([&](const Bytes& b) { return contains(b, asked); });
    ASSERT_TRUE(contains(telnet.got, asked)) << separate_hex(telnet.got);
    telnet.write(join({telnet_option(telnet::WILL, telnet::COM_PORT_OPTION),
                       com_port_request(com_port::SET_BAUDRATE, BAUD_115200)}));
    const Bytes answered =
        com_port_request(com_port::SET_BAUDRATE, BAUD_115200, com_port::SERVER_OFFSET);
    telnet.read_until([&](const Bytes& b) { return contains(b, answered); });
    ASSERT_TRUE(contains(telnet.got, answered)) << separate_hex(telnet.got);
    // Drops the negotiation so far, so that what is parsed next starts with the reply to the
    // command.
    telnet.got.clear();
    telnet.write(hex("55 AA 00"));
    // Counts data bytes after parsing, as Telnet commands may still arrive among them.
    telnet.read_until([](const Bytes& b) { return parse_telnet(b).data.size() >= 2; });
    EXPECT_EQ(parse_telnet(telnet.got).data, hex("CC 00"));
    // One command came through each port, and nothing from the negotiation reached the board as a
    // command.
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"00", "00"}));
  }
}

TEST(Ser2netProcessTest, RestartsOnTheSamePorts) {
  SimProcess sim;
  Ser2netProcess ser2net(sim.port());
  const std::string url = ser2net.socket_url();
  {
    Client raw(ser2net.host(), ser2net.raw_port());
    raw.write(hex("55 AA 00"));
    raw.read_at_least(2);
    EXPECT_EQ(ser2net.stop().signal, 0) << ser2net.log();
    EXPECT_TRUE(raw.read_end());
  }
  // With the server stopped nothing listens on the port, so the connect itself must fail.
  EXPECT_THROW(Client(ser2net.host(), ser2net.raw_port()), std::system_error);
  ser2net.restart();
  EXPECT_EQ(ser2net.socket_url(), url);
  Client raw(ser2net.host(), ser2net.raw_port());
  raw.write(hex("55 AA 00"));
  EXPECT_EQ(raw.read_at_least(2), hex("CC 00"));
}

// The relay in front of an echoing server: every byte value comes back
// unchanged and in order, no sooner than the delay each way allows; each
// end's close or reset reaches the other.
TEST(DelayRelayTest, DelaysButPassesBytesAndEndsUnchanged) {
  constexpr auto DELAY = 20ms;
  ScriptedServer server(answer_each_chunk(
      [](std::span<const std::uint8_t> chunk) { return Bytes(chunk.begin(), chunk.end()); }));
  DelayRelay relay("127.0.0.1", server.port(), DELAY);
  Bytes all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<std::uint8_t>(value));
  {
    Client client("127.0.0.1", relay.port());
    const auto sent = Clock::now();
    for (auto from = all.begin(); from != all.end();) {
      // The 256 bytes go as pieces of 100, 100 and 56.
      const auto to = all.end() - from > 100 ? from + 100 : all.end();
      client.write(Bytes(from, to));
      from = to;
      // Shorter than the 20 ms delay, so the relay can hold several pieces at once and has to keep
      // their order.
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(client.read_at_least(all.size()), all);
    // Measures one way only, from before the first write to the first arrival. There is no upper
    // bound, which a busy machine could break.
    EXPECT_GE(server.received().front().at - sent, DELAY);
  }
  EXPECT_TRUE(server.wait_for_disconnect());
  EXPECT_EQ(server.received_bytes(0), all);

  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "close");
    Client client("127.0.0.1", relay.port());
    // The connection above was the first, so these are the second and third. A connect to the
    // relay can return before the relay's own connection reaches the server, hence the wait.
    ASSERT_TRUE(server.wait_for_connections(reset ? 3 : 2));
    client.write(hex("01"));
    ASSERT_TRUE(server.wait_for_received([](const Bytes& b) { return !b.empty(); }));
    reset ? server.reset() : server.close();
    EXPECT_TRUE(client.read_end());
    EXPECT_EQ(client.error, reset ? ECONNRESET : 0);
  }
  EXPECT_EQ(relay.connections(), 3);
}

// The scripted server as a COM-PORT-OPTION server: its greeting, an
// agreement that needs no answer, a refused option, a changed answer, a
// request left unanswered; then data with 0xFF doubled in two writes, and a
// reset.
TEST(ScriptedServerTest, PlaysAComPortServerByTheTestsScript) {
  auto script = std::make_shared<ComPortScript>();
  script->answer = [](std::uint8_t code, const Bytes& value) -> std::optional<Bytes> {
    // 0x2580 is 9600, unlike the 115200 asked for, so an answer that merely echoed the request
    // would be noticed.
    if (code == com_port::SET_BAUDRATE) return hex("00 00 25 80");
    // The braces give an empty optional, which means no answer at all, not an answer with an empty
    // value.
    if (code == com_port::SET_CONTROL && value == Bytes{com_port::CONTROL_DTR_ON}) return {};
    return value;
  };
  ScriptedServer server(script);
  EXPECT_EQ(server.url("rfc2217"), "rfc2217://127.0.0.1:" + std::to_string(server.port()));
  Client client("127.0.0.1", server.port());
  EXPECT_EQ(client.read_at_least(ComPortScript::default_greeting().size()),
            ComPortScript::default_greeting());
  client.got.clear();

  const Bytes sent =
      join({telnet_option(telnet::WILL, telnet::COM_PORT_OPTION), telnet_option(telnet::WILL, 99),
            com_port_request(com_port::SET_BAUDRATE, BAUD_115200),
            com_port_request(com_port::SET_CONTROL, {com_port::CONTROL_DTR_ON}),
            com_port_request(com_port::SET_CONTROL, {com_port::CONTROL_DTR_OFF})});
  client.write(sent);
  // Five messages went out and three replies are due, in the order of their requests. An
  // unexpected reply among them would shift the bytes and fail the comparison.
  const Bytes expected =
      join({telnet_option(telnet::DONT, 99),
            com_port_request(com_port::SET_BAUDRATE, hex("00 00 25 80"), com_port::SERVER_OFFSET),
            com_port_request(com_port::SET_CONTROL, {com_port::CONTROL_DTR_OFF},
                             com_port::SERVER_OFFSET)});
  EXPECT_EQ(client.read_at_least(expected.size()), expected);
  EXPECT_TRUE(server.wait_for_received([&](const Bytes& b) { return b == sent; }));
  const auto chunks = server.received();
  for (std::size_t i = 1; i < chunks.size(); ++i) EXPECT_LE(chunks[i - 1].at, chunks[i].at);

  client.got.clear();
  const Bytes data = telnet_data(hex("41 FF 42"));
  // The first write ends after 41 FF, between the two halves of the doubled 0xFF.
  server.send(data, {2});
  EXPECT_EQ(client.read_at_least(data.size()), hex("41 FF FF 42"));
  server.reset();
  EXPECT_TRUE(client.read_end());
  EXPECT_EQ(client.error, ECONNRESET);
  EXPECT_FALSE(server.connected());
  // Once the client is gone, sending is an error the test sees, not a silent loss.
  EXPECT_THROW(server.send(hex("00")), std::runtime_error);
}

}  // namespace
}  // namespace qor::testing
