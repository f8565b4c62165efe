// The POSIX serial port against a pseudo-terminal pair: the port opens the
// slave side by name, the test plays the device on the master side.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <numeric>
#include <optional>
#include <string>
#include <thread>

#include "port/custom_baud.h"
#include "port/serial_port.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Bounds the helpers' waits so that a broken port fails a test instead of
// hanging it; never a statement about speed.
constexpr int HANG_GUARD_MS = 10'000;

LineSettings bootloader_settings() {
  LineSettings settings;
  settings.baudrate = 115200;
  settings.rtscts = true;
  settings.read_timeout = 800ms;
  return settings;
}

Bytes all_byte_values() {
  Bytes bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    int slave = -1;
    ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
    ::close(slave);  // the port under test opens the slave by name
    slave_name_ = name;
  }
  void TearDown() override { close_master(); }

  std::unique_ptr<SerialPort> open_port(LineSettings settings = bootloader_settings()) {
    auto port = make_serial_port(slave_name_, settings);
    port->open();
    return port;
  }

  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  void device_sends(const Bytes& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  Bytes device_receives(std::size_t count) {
    Bytes received;
    while (received.size() < count) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, HANG_GUARD_MS) != 1) break;
      std::uint8_t buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
    return received;
  }

  // Bytes written on the master side reach the slave asynchronously.
  void wait_until_waiting(SerialPort& port, std::size_t count) {
    for (int i = 0; i < HANG_GUARD_MS && port.in_waiting() < count; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(port.in_waiting(), count);
  }

  // Whether the line is reserved for the one program that has it open
  // (TIOCEXCL), read back with TIOCGEXCL: the suite may run as root, whose
  // opens the flag does not refuse.
  std::optional<bool> exclusive() const {
    const int fd = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY ? std::optional<bool>(true) : std::nullopt;
    int flag = 0;
    const bool read = ::ioctl(fd, TIOCGEXCL, &flag) == 0;
    ::close(fd);
    return read ? std::optional<bool>(flag != 0) : std::nullopt;
  }

  int master_ = -1;
  std::string slave_name_;
};

// Includes LF, CR, NUL, 0xFF, XON/XOFF, Ctrl+C, DEL: a cooked line would
// translate, swallow or act on some of them.
TEST_F(PtyPortTest, EveryByteValuePassesUnchangedBothWays) {
  auto port = open_port();
  const Bytes bytes = all_byte_values();

  port->write(bytes);
  port->flush();
  EXPECT_EQ(device_receives(bytes.size()), bytes);

  device_sends(bytes);
  Bytes received;
  while (received.size() < bytes.size()) {
    const Bytes chunk = port->read(bytes.size());
    if (chunk.empty()) break;
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(received, bytes);
}

TEST_F(PtyPortTest, ReadWithNothingArrivingReturnsEmptyAfterTheTimeout) {
  LineSettings settings = bootloader_settings();
  settings.read_timeout = 50ms;
  auto port = open_port(settings);
  EXPECT_TRUE(port->read(16).empty());
  EXPECT_EQ(port->in_waiting(), 0u);
}

TEST_F(PtyPortTest, WaitingBytesComeInOneReadUpToTheSizeAsked) {
  auto port = open_port();
  const Bytes chunk(100, 0x5A);
  device_sends(chunk);
  wait_until_waiting(*port, 100);
  EXPECT_EQ(port->read(1000), chunk);

  device_sends(Bytes{1, 2, 3, 4, 5, 6});
  wait_until_waiting(*port, 6);
  EXPECT_EQ(port->read(4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(port->in_waiting(), 2u);
  EXPECT_EQ(port->read(4), (Bytes{5, 6}));
}

// With an hour-long timeout, a cancel that did not work hangs the test.
TEST_F(PtyPortTest, CancelWakesABlockedReadWhichReturnsEmpty) {
  LineSettings settings = bootloader_settings();
  settings.read_timeout = std::chrono::hours(1);
  auto port = open_port(settings);

  auto blocked = std::async(std::launch::async, [&] { return port->read(16); });
  std::this_thread::sleep_for(50ms);
  port->cancel_read();
  EXPECT_TRUE(blocked.get().empty());

  // The next read waits as usual.
  device_sends(Bytes{0x42});
  EXPECT_EQ(port->read(16), Bytes{0x42});
}

TEST_F(PtyPortTest, CancelWithNoReadWaitingEmptiesOnlyTheNextRead) {
  LineSettings settings = bootloader_settings();
  settings.read_timeout = std::chrono::hours(1);
  auto port = open_port(settings);
  port->cancel_read();
  port->cancel_read();
  device_sends(Bytes{0x11});
  wait_until_waiting(*port, 1);

  EXPECT_TRUE(port->read(16).empty());
  EXPECT_EQ(port->read(16), Bytes{0x11});
}

// Bytes the device sent before the port was opened (a running program's
// output, the tail of an earlier session) are stale: taken for the start of
// the identification reply they would garble it. The line is held open
// meanwhile so that they wait on its input queue, as on a real UART.
TEST_F(PtyPortTest, OpenDiscardsBytesWaitingFromBefore) {
  const int holder = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(holder, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(holder, TCSANOW, &raw), 0);
  device_sends(Bytes{'s', 't', 'a', 'l', 'e', '\n'});
  int waiting = 0;
  for (int i = 0; i < HANG_GUARD_MS && waiting < 6; ++i) {
    std::this_thread::sleep_for(1ms);
    ASSERT_EQ(::ioctl(holder, FIONREAD, &waiting), 0);
  }
  ASSERT_EQ(waiting, 6);

  auto port = open_port();
  ::close(holder);
  EXPECT_EQ(port->in_waiting(), 0u);
  device_sends(Bytes{0x42});
  EXPECT_EQ(port->read(16), Bytes{0x42});
}

TEST_F(PtyPortTest, OpenReservesTheLineAndCloseReleasesIt) {
  EXPECT_EQ(exclusive(), false);
  auto port = open_port();
  EXPECT_EQ(exclusive(), true);
  port->close();
  EXPECT_EQ(exclusive(), false);
}

// A held line state is kept at close: the hang-up on close (HUPCL) that
// would drop DTR is switched off for it, and left as it was otherwise.
TEST_F(PtyPortTest, HeldLineStatesSwitchOffTheHangUpOnClose) {
  struct Case {
    std::optional<bool> dtr, rts;
    bool hangs_up;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, true}, Case{false, std::nullopt, false},
                        Case{std::nullopt, true, false}, Case{true, false, false}}) {
    SCOPED_TRACE(c.dtr.value_or(2) * 10 + c.rts.value_or(2));
    {
      const int fd = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      ASSERT_GE(fd, 0);
      termios tio{};
      ASSERT_EQ(::tcgetattr(fd, &tio), 0);
      tio.c_cflag |= HUPCL;
      ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
      ::close(fd);
    }
    LineSettings settings = bootloader_settings();
    settings.dtr = c.dtr;
    settings.rts = c.rts;
    auto port = open_port(settings);
    EXPECT_EQ(port->dtr(), c.dtr.value_or(true));
    EXPECT_EQ(port->rts(), c.rts.value_or(true));
    port->close();
    const int fd = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ((tio.c_cflag & HUPCL) != 0, c.hangs_up);
  }
}

TEST_F(PtyPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
  auto first = open_port();
  auto second = make_serial_port(slave_name_, bootloader_settings());
  EXPECT_THROW(second->open(), PortError);
  EXPECT_FALSE(second->is_open());

  first->close();
  first->close();  // harmless
  EXPECT_FALSE(first->is_open());
  EXPECT_NO_THROW(second->open());
  EXPECT_TRUE(second->is_open());
}

TEST_F(PtyPortTest, HangUpWhileReadingThrows) {
  LineSettings settings = bootloader_settings();
  settings.read_timeout = std::chrono::hours(1);
  auto port = open_port(settings);

  auto blocked = std::async(std::launch::async, [&] { return port->read(16); });
  std::this_thread::sleep_for(50ms);
  close_master();
  EXPECT_THROW(blocked.get(), PortError);
  EXPECT_THROW(port->read(16), PortError);
  EXPECT_THROW(port->write(Bytes{0x55}), PortError);
}

TEST_F(PtyPortTest, HangUpIsReportedAsTheDeviceGone) {
  auto port = open_port();
  close_master();
  for (auto call : {std::function<void()>([&] { port->read(16); }),
                    std::function<void()>([&] { port->write(Bytes{0x55}); })}) {
    try {
      call();
      ADD_FAILURE() << "no error after the hang-up";
    } catch (const PortError& error) {
      EXPECT_TRUE(error.device_gone()) << error.what();
    }
  }
}

// A line that takes nothing (nobody reads the master side, as with CTS held
// inactive): the write fills the buffer, then fails as stalled once the
// write timeout passes without progress, saying how much went out.
TEST_F(PtyPortTest, WriteThatTheLineStopsTakingFailsAsStalled) {
  LineSettings settings = bootloader_settings();
  settings.write_timeout = 200ms;
  auto port = open_port(settings);
  const Bytes big(1 << 20, 0x5A);
  try {
    port->write(big);
    ADD_FAILURE() << "a write of 1 MiB nobody reads went through";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::stalled) << error.what();
    EXPECT_GT(error.written(), 0u);
    EXPECT_LT(error.written(), big.size());
    // Exactly what was taken is on the line: the device reads it all.
    EXPECT_EQ(device_receives(error.written()).size(), error.written());
  }
}

// A slow line that keeps moving: the device takes a few bytes at a time
// with pauses far below the write timeout, while the whole write lasts
// several timeouts. The timeout counts from the last byte the driver took,
// so the write goes through, every byte in order.
TEST_F(PtyPortTest, WriteOnASlowButMovingLineOutlastsTheWriteTimeout) {
  // What the pseudo-terminal holds while nobody reads (about 12 KiB here;
  // it depends on the kernel): a write fills it, then stalls.
  std::size_t holds = 0;
  {
    LineSettings quick = bootloader_settings();
    quick.write_timeout = 100ms;
    auto probe = open_port(quick);
    try {
      probe->write(Bytes(1 << 20, 0));
    } catch (const PortError& error) {
      holds = error.written();
    }
    ASSERT_GT(holds, 0u);
    ASSERT_EQ(device_receives(holds).size(), holds);
  }
  LineSettings settings = bootloader_settings();
  settings.write_timeout = 500ms;
  auto port = open_port(settings);
  // Beyond what the line holds, the bytes go out at no more than 64 every
  // 2 ms (32 KB/s), which takes at least 1.5 s.
  Bytes data(holds + 48 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  std::atomic<bool> writing{true};
  auto device = std::async(std::launch::async, [&] {
    Bytes received;
    while (received.size() < data.size()) {
      std::this_thread::sleep_for(2ms);
      pollfd fd{master_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, writing ? 0 : HANG_GUARD_MS);
      if (ready < 0 || (ready == 0 && !writing)) break;
      if (ready == 0) continue;
      std::uint8_t buffer[64];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      received.insert(received.end(), buffer, buffer + n);
    }
    return received;
  });
  const auto start = std::chrono::steady_clock::now();
  try {
    port->write(data);
  } catch (const PortError& error) {
    ADD_FAILURE() << error.what() << " after " << error.written() << " bytes";
  }
  const auto took = std::chrono::steady_clock::now() - start;
  writing = false;
  EXPECT_EQ(device.get(), data);
  // The case at hand: the write lasted longer than the timeout.
  EXPECT_GT(took, settings.write_timeout);
}

// Without a write timeout the write would wait for ever: only the cancel
// ends it (a broken cancel hangs the test).
TEST_F(PtyPortTest, CancelWakesABlockedWrite) {
  auto port = open_port();
  const Bytes big(1 << 20, 0x5A);
  auto blocked = std::async(std::launch::async, [&] { port->write(big); });
  std::this_thread::sleep_for(50ms);
  port->cancel_write();
  try {
    blocked.get();
    ADD_FAILURE() << "the blocked write ended without an error";
  } catch (const PortError& error) {
    EXPECT_EQ(error.kind(), PortError::Kind::cancelled) << error.what();
  }
}

TEST_F(PtyPortTest, CancelWithNoWriteWaitingEndsOnlyTheNextWrite) {
  auto port = open_port();
  port->cancel_write();
  EXPECT_THROW(port->write(Bytes{0x11}), PortError);
  EXPECT_NO_THROW(port->write(Bytes{0x22}));
  EXPECT_EQ(device_receives(1), Bytes{0x22});
}

TEST_F(PtyPortTest, ControlLinesWithoutModemLinesAreAcceptedAndRemembered) {
  auto port = open_port();
  EXPECT_TRUE(port->dtr());
  EXPECT_TRUE(port->rts());
  EXPECT_FALSE(port->break_condition());

  EXPECT_NO_THROW(port->set_dtr(false));
  EXPECT_FALSE(port->dtr());
  EXPECT_NO_THROW(port->set_dtr(true));
  EXPECT_TRUE(port->dtr());
  EXPECT_NO_THROW(port->set_break(true));
  EXPECT_TRUE(port->break_condition());
  EXPECT_NO_THROW(port->set_break(false));
  EXPECT_FALSE(port->break_condition());

  EXPECT_EQ(port->modem_status(), std::nullopt);
}

class PtyBaudTest : public PtyPortTest, public ::testing::WithParamInterface<long> {};

// 250000 has no termios constant and goes through the arbitrary-rate path.
// The master side reports the slave's line settings.
TEST_P(PtyBaudTest, RateReachesTheLine) {
  LineSettings settings = bootloader_settings();
  settings.baudrate = GetParam();
  auto port = open_port(settings);
  EXPECT_EQ(get_baud(master_), GetParam());

  port->write(Bytes{0x0A});
  EXPECT_EQ(device_receives(1), Bytes{0x0A});
}

INSTANTIATE_TEST_SUITE_P(StandardAndCustom, PtyBaudTest,
                         ::testing::Values(9600L, 115200L, 250000L, 921600L, 1234567L));

TEST_F(PtyPortTest, SettingsTheLineCannotTakeAreRefusedAtOpen) {
  struct Case {
    const char* what;
    void (*change)(LineSettings&);
    std::string message_start;
  };
  const Case cases[] = {
      {"data bits", [](LineSettings& s) { s.bytesize = 9; }, "setting 9 data bits on "},
      {"parity", [](LineSettings& s) { s.parity = 'X'; }, "setting parity 'X' on "},
      {"stop bits", [](LineSettings& s) { s.stopbits = 3; }, "setting 3 stop bits on "},
      {"zero baud", [](LineSettings& s) { s.baudrate = 0; }, "setting baud rate 0 on "},
      {"negative baud", [](LineSettings& s) { s.baudrate = -9600; }, "setting baud rate -9600 on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineSettings settings = bootloader_settings();
    c.change(settings);
    auto port = make_serial_port(slave_name_, settings);
    try {
      port->open();
      ADD_FAILURE() << "opened";
    } catch (const PortError& error) {
      EXPECT_EQ(error.what(), c.message_start + slave_name_ + ": Invalid argument");
    }
    EXPECT_FALSE(port->is_open());
  }
  // A refused open leaves the device free.
  EXPECT_NO_THROW(open_port());
}

TEST(SerialPortOpen, MissingDeviceSaysWhatFailedAndWhy) {
  auto port = make_serial_port("/dev/qor-no-such-port", {});
  try {
    port->open();
    FAIL() << "opened";
  } catch (const PortError& error) {
    EXPECT_STREQ(error.what(), "opening /dev/qor-no-such-port: No such file or directory");
  }
  EXPECT_THROW(port->read(1), PortError);
  EXPECT_THROW(port->write(Bytes{1}), PortError);
}

TEST(SerialPortOpen, FileThatIsNotATerminalIsRefused) {
  char path[] = "/tmp/qor-port-test-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto port = make_serial_port(path, {});
  try {
    port->open();
    ADD_FAILURE() << "opened";
  } catch (const PortError& error) {
    EXPECT_THAT(error.what(), HasSubstr(path));
    EXPECT_THAT(error.what(), HasSubstr("Inappropriate ioctl for device"));
  }
  ::unlink(path);
}

}  // namespace
}  // namespace qor
