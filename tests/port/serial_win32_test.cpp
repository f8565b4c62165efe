// The Win32 port against a loopback device: a COM port whose other end
// returns every byte written (under wine, a pseudo-terminal mapped as a COM
// port by scripts/windows-test). QOR_TEST_LOOPBACK_PORT names it; without it
// the device tests are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "port/serial_port.h"
#include "port/win32_text.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace qor {
namespace {

using namespace std::chrono_literals;

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct LoopbackPort : ::testing::Test {
  std::string name;
  void SetUp() override {
    const char* env = std::getenv("QOR_TEST_LOOPBACK_PORT");
    if (env == nullptr || *env == '\0') GTEST_SKIP() << "QOR_TEST_LOOPBACK_PORT not set";
    name = env;
  }
  std::unique_ptr<SerialPort> open(LineSettings settings = {}) {
    settings.baudrate = 115200;
    settings.rtscts = true;
    auto port = make_serial_port(name, settings);
    port->open();
    return port;
  }
  // Reads until `count` bytes came or a read timed out.
  static Bytes read_count(SerialPort& port, std::size_t count) {
    Bytes all;
    while (all.size() < count) {
      Bytes chunk = port.read(count - all.size());
      if (chunk.empty()) break;
      all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
  }
};

TEST_F(LoopbackPort, WrittenBytesComeBackAndAreCounted) {
  auto port = open();
  Bytes sent = {0x55, 0xAA, 0x04, 'a', '\r', '\n', 0x00, 0x03, 0x11, 0x13, 0x7F, 0xFF};
  port->write(sent);
  port->flush();
  EXPECT_EQ(read_count(*port, sent.size()), sent);

  port->write(bytes_of("abc"));
  std::size_t waiting = 0;
  for (int i = 0; i < 200 && waiting < 3; ++i, std::this_thread::sleep_for(10ms))
    waiting = port->in_waiting();
  EXPECT_EQ(waiting, 3u);
  EXPECT_EQ(port->read(100), bytes_of("abc"));
}

TEST_F(LoopbackPort, SilentLineReadsNothing) {
  LineSettings settings;
  settings.read_timeout = 100ms;
  auto port = open(settings);
  EXPECT_TRUE(port->read(16).empty());
}

TEST_F(LoopbackPort, ReadReturnsWithFirstBytes) {
  LineSettings settings;
  settings.read_timeout = std::chrono::hours(1);  // the test hangs if the read waits on
  auto port = open(settings);
  std::thread writer([&] {
    std::this_thread::sleep_for(200ms);
    port->write(bytes_of("xyz"));
  });
  Bytes got = read_count(*port, 3);
  writer.join();
  EXPECT_EQ(got, bytes_of("xyz"));
}

TEST_F(LoopbackPort, CancelEndsBlockedRead) {
  LineSettings settings;
  settings.read_timeout = std::chrono::hours(1);  // the test hangs if cancelling fails
  auto port = open(settings);
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    port->cancel_read();
  });
  Bytes got = port->read(16);
  canceller.join();
  EXPECT_TRUE(got.empty());
}

// A cancel while no read waits ends the next read at once, even with bytes
// waiting, and only that one; read(0) takes it too (the terminal does so
// before it lends the port, so that the borrower's first read waits).
TEST_F(LoopbackPort, CancelWhileNoReadWaitsEndsOnlyTheNextRead) {
  auto port = open();
  port->write(bytes_of("abc"));
  std::size_t waiting = 0;
  for (int i = 0; i < 200 && waiting < 3; ++i, std::this_thread::sleep_for(10ms))
    waiting = port->in_waiting();
  ASSERT_EQ(waiting, 3u);
  port->cancel_read();
  port->cancel_read();
  EXPECT_TRUE(port->read(16).empty());
  EXPECT_EQ(read_count(*port, 3), bytes_of("abc"));

  port->cancel_read();
  EXPECT_TRUE(port->read(0).empty());
  port->write(bytes_of("xyz"));
  EXPECT_EQ(read_count(*port, 3), bytes_of("xyz"));
}

// Bytes that came back while the port was open and were never read wait on
// the line (the loopback keeps it open) until the next user opens the port,
// which must not take them.
TEST_F(LoopbackPort, BytesLeftBeforeOpeningAreDiscarded) {
  {
    auto port = open();
    port->write(bytes_of("stale"));
    port->flush();
    std::size_t waiting = 0;
    for (int i = 0; i < 200 && waiting < 5; ++i, std::this_thread::sleep_for(10ms))
      waiting = port->in_waiting();
    ASSERT_EQ(waiting, 5u);
  }
  auto port = open();
  EXPECT_EQ(port->in_waiting(), 0u);
  port->write(bytes_of("fresh"));
  EXPECT_EQ(read_count(*port, 5), bytes_of("fresh"));
}

TEST_F(LoopbackPort, PortInUseDoesNotOpenTwice) {
  if (running_under_wine()) GTEST_SKIP() << "wine does not keep COM ports exclusive";
  auto port = open();
  auto second = make_serial_port(name, {});
  EXPECT_THROW(second->open(), PortError);
  port->close();
  EXPECT_NO_THROW(second->open());
}

TEST_F(LoopbackPort, ControlLinesWorkOrAreSkipped) {
  auto port = open();
  port->set_dtr(false);
  port->set_break(true);
  EXPECT_FALSE(port->dtr());
  EXPECT_TRUE(port->break_condition());
  port->set_break(false);
  port->set_dtr(true);
  EXPECT_NO_THROW(port->modem_status());
  port->write(bytes_of("still here"));
  EXPECT_EQ(read_count(*port, 10), bytes_of("still here"));
}

TEST(Win32Port, MissingPortFailsToOpen) {
  auto port = make_serial_port("COM250", {});
  try {
    port->open();
    FAIL() << "COM250 opened";
  } catch (const PortError& error) {
    EXPECT_NE(std::string(error.what()).find("COM250"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(port->is_open());
  EXPECT_THROW(port->read(1), PortError);
}

TEST(Win32Text, RoundTripsAndDescribesErrors) {
  std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A é € 😀
  EXPECT_EQ(widen(text).size(), 5u);                           // the emoji takes two UTF-16 units
  EXPECT_EQ(narrow(widen(text)), text);
  std::string message = system_message(2);  // ERROR_FILE_NOT_FOUND
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message.back(), '\n');
  EXPECT_NE(message.back(), '.');
}

}  // namespace
}  // namespace qor
