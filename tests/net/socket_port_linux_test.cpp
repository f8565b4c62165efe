// The socket:// port against a scripted server on loopback: a read waits
// for the first byte as long as the line's read timeout says, as a serial
// port's read does.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "net/socket_port.h"
#include "port/tcp_socket.h"
#include "support/scripted_telnet_server.h"
#include "support/spaced_hex.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using testing::hex;
using testing::ScriptedServer;

TEST(SocketPort, AReadWaitsForItsFirstByteUpToTheReadTimeout) {
  ScriptedServer server;
  LineSettings settings;
  settings.read_timeout = 2000ms;
  SocketPort port(server.url("socket"), NetworkAddress{server.host(), server.port()}, settings,
                  make_tcp_socket());
  port.open();
  ASSERT_TRUE(server.wait_for_connections(1));
  auto reading = std::async(std::launch::async, [&] { return port.read(16); });
  std::this_thread::sleep_for(200ms);  // the read is waiting by now
  server.send(hex("41 FF 42"));
  EXPECT_EQ(testing::spaced_hex(reading.get()), "41 FF 42");
}

}  // namespace
}  // namespace qor
