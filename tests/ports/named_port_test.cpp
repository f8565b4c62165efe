#include "ports/named_port.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/run_error.h"
#include "support/fake_env.h"
#include "support/farm_ports.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

PortDetails usb_port(std::string path, std::uint16_t pid, std::string serial) {
  return {std::move(path), UsbIds{0x0403, pid}, "FTDI", "", std::move(serial), ""};
}

// A system where ports appear after a number of look-ups, and where a port
// opens once it has been looked up a number of times.
struct FakeSystem {
  FakeSystem(std::vector<std::vector<PortDetails>> details, std::vector<std::string> opening)
      : details_by_call(std::move(details)), openable(std::move(opening)) {}

  std::vector<std::vector<PortDetails>> details_by_call;  // the last one stays
  std::vector<std::string> openable;
  int details_calls = 0;
  std::vector<std::string> tried;
  std::vector<std::chrono::milliseconds> given;  // each try's time
  std::function<void()> on_try;                  // what a try costs, if anything

  PortSource source() {
    return {[this] {
              auto k = std::min<std::size_t>(static_cast<std::size_t>(details_calls++),
                                             details_by_call.size() - 1);
              return details_by_call[k];
            },
            [this](const PortName& name, std::chrono::milliseconds left) {
              tried.push_back(name.text);
              given.push_back(left);
              if (on_try) on_try();
              return std::find(openable.begin(), openable.end(), name.text) != openable.end();
            },
            1ms};
  }
};

struct Lookup {
  std::string path;  // empty when the run ended
  int status = -1;
  std::string out;
};

Lookup look_up(const std::string& device, std::optional<std::chrono::milliseconds> wait,
               FakeSystem& system, testing::FakeEnv* clock = nullptr) {
  std::ostringstream stream;
  Output out(stream);
  Lookup lookup;
  testing::FakeEnv own;
  testing::FakeEnv& env = clock ? *clock : own;
  try {
    lookup.path = named_port(device, wait, env, system.source()).text;
  } catch (const RunError& error) {
    print_run_error(error, out, stream);
    lookup.status = error.status();
  }
  lookup.out = stream.str();
  return lookup;
}

TEST(NamedPort, APathStaysAsItIsAndIsNotTriedWithoutWait) {
  FakeSystem system{{{}}, {}};
  Lookup l = look_up("/dev/ttyUSB0", std::nullopt, system);
  EXPECT_EQ(l.path, "/dev/ttyUSB0");
  EXPECT_EQ(l.out, "");
  EXPECT_TRUE(system.tried.empty());
  EXPECT_EQ(system.details_calls, 0);
}

TEST(NamedPort, AUsbNameBecomesThePathOfItsOnePort) {
  FakeSystem system{
      {{usb_port("/dev/ttyUSB3", 0x6001, "A1"), usb_port("/dev/ttyUSB4", 0x6015, "B1"),
        usb_port("/dev/ttyUSB5", 0x6015, "B2")}},
      {}};
  EXPECT_EQ(look_up("usb:0403:6001", std::nullopt, system).path, "/dev/ttyUSB3");
  EXPECT_EQ(look_up("usb:0403:6015:b2", std::nullopt, system).path, "/dev/ttyUSB5");
  // Without --wait nothing is tried: opening it is the run's business.
  EXPECT_TRUE(system.tried.empty());

  Lookup none = look_up("usb:0403:6010", std::nullopt, system);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "Error: no serial port matches usb:0403:6010\n");
  Lookup several = look_up("usb:0403:6015", std::nullopt, system);
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out,
            "Error: several serial ports match usb:0403:6015; add the serial number: "
            "usb:VID:PID:SERIAL\n\t/dev/ttyUSB4\tserial B1\n\t/dev/ttyUSB5\tserial B2\n");
}

// A farm's fixture named by where it is plugged in: found without --wait,
// waited for until it is there and opens with it; a malformed place ends the
// run before any look-up, as a malformed usb: name does.
TEST(NamedPort, AUsbPathNameBecomesThePathOfThePortAtThatPlace) {
  FakeSystem system{{testing::farm_ports()}, {}};
  EXPECT_EQ(look_up("usb-path:1-5.2:1.0", std::nullopt, system).path, "/dev/ttyUSB4");
  EXPECT_EQ(look_up("usb-path:1-6:1.1", std::nullopt, system).path, "/dev/ttyUSB6");
  EXPECT_TRUE(system.tried.empty());

  FakeSystem late{{{}, {}, testing::farm_ports()}, {"/dev/ttyUSB5"}};
  EXPECT_EQ(look_up("usb-path:1-6:1.0", 5s, late).path, "/dev/ttyUSB5");
  EXPECT_EQ(late.details_calls, 3);
  EXPECT_EQ(late.tried, std::vector<std::string>{"/dev/ttyUSB5"});

  FakeSystem any{{testing::farm_ports()}, {}};
  Lookup malformed = look_up("usb-path:1-6:1", 5s, any);
  EXPECT_EQ(malformed.status, 1);
  EXPECT_EQ(malformed.out,
            "Error: usb-path:1-6:1 is not a USB place; write "
            "usb-path:BUS-PORTS[:CONFIG.INTERFACE] as --list shows it, e.g. "
            "usb-path:1-2.3:1.0\n");
  EXPECT_EQ(any.details_calls, 0);
  EXPECT_TRUE(any.tried.empty());
}

TEST(NamedPort, ANameWithASchemeNoRowKnowsEndsTheRunBeforeAnyWait) {
  struct Case {
    const char* name;
    const char* scheme;  // nullptr: a device path
  };
  const Case cases[] = {
      {"tcp://rack3:4001", "tcp://"},
      {"RFC+2217.x-y://host", "RFC+2217.x-y://"},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", nullptr},
      {"./a://b", nullptr},
      {"://host", nullptr},
      {"1tcp://host", nullptr},
      {"COM3", nullptr},
      {R"(\\.\COM10)", nullptr},
  };
  for (const Case& c : cases) {
    FakeSystem system{{{}}, {}};
    Lookup l = look_up(c.name, 5s, system);
    if (c.scheme == nullptr) {
      EXPECT_EQ(l.path, c.name);
      continue;
    }
    EXPECT_EQ(l.status, 1) << c.name;
    EXPECT_EQ(l.out, fmt::format("Error: unknown port scheme {} in {}; a port is named by "
                                 "usb:VID:PID[:SERIAL], rfc2217://HOST:PORT, socket://HOST:PORT or a "
                                 "device path\n",
                                 c.scheme, c.name));
    EXPECT_TRUE(system.tried.empty()) << c.name;
  }
}

TEST(NamedPort, WaitEndsWhenThePortOpens) {
  FakeSystem system{{{}}, {"/dev/ttyACM0"}};
  // A path: tried until it opens.
  EXPECT_EQ(look_up("/dev/ttyACM0", 5s, system).path, "/dev/ttyACM0");
  EXPECT_EQ(system.tried, std::vector<std::string>{"/dev/ttyACM0"});

  // A usb: name: looked up until it appears, then tried.
  FakeSystem late{{{}, {}, {}, {usb_port("/dev/ttyUSB0", 0x6001, "A1")}}, {"/dev/ttyUSB0"}};
  EXPECT_EQ(look_up("usb:0403:6001", 5s, late).path, "/dev/ttyUSB0");
  EXPECT_EQ(late.details_calls, 4);
  EXPECT_EQ(late.tried, std::vector<std::string>{"/dev/ttyUSB0"});
}

TEST(NamedPort, WaitThatRunsOutGoesOnToTheUsualErrors) {
  // A path goes on to be opened (and fail there).
  FakeSystem system{{{}}, {}};
  EXPECT_EQ(look_up("/dev/ttyACM0", 30ms, system).path, "/dev/ttyACM0");
  EXPECT_GT(system.tried.size(), 1u);

  // A usb: name that never appears: no match.
  Lookup none = look_up("usb:0403:6001", 30ms, system);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "Error: no serial port matches usb:0403:6001\n");

  // Found but never opens: its path, for the open error.
  FakeSystem closed{{{usb_port("/dev/ttyUSB0", 0x6001, "A1")}}, {}};
  EXPECT_EQ(look_up("usb:0403:6001", 30ms, closed).path, "/dev/ttyUSB0");
}

// A try that takes time (a connection to a server that takes none) is given
// only what is left of the wait, so the wait ends on time.
TEST(NamedPort, EachTryIsGivenWhatIsLeftOfTheWait) {
  testing::FakeEnv env;
  FakeSystem system{{{}}, {}};
  system.on_try = [&] { env.sleep_for(300ms); };
  EXPECT_EQ(look_up("rfc2217://127.0.0.1:4001", 1000ms, system, &env).path,
            "rfc2217://127.0.0.1:4001");
  ASSERT_GE(system.given.size(), 2u);
  EXPECT_EQ(system.given.front(), 1000ms);
  for (std::size_t i = 1; i < system.given.size(); ++i)
    EXPECT_LT(system.given[i], system.given[i - 1]) << i;
  EXPECT_LE(system.given.back(), 1000ms - 300ms * (system.given.size() - 1));
}

TEST(NamedPort, NoWaitingForWhatCannotBecomeOnePort) {
  // Several matches end the wait at once.
  FakeSystem twins{
      {{usb_port("/dev/ttyUSB0", 0x6001, "A1"), usb_port("/dev/ttyUSB1", 0x6001, "A2")}},
      {"/dev/ttyUSB0", "/dev/ttyUSB1"}};
  Lookup several = look_up("usb:0403:6001", 60s, twins);
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(twins.details_calls, 1);
  EXPECT_TRUE(twins.tried.empty());

  // A malformed name is refused before any look-up.
  FakeSystem system{{{}}, {}};
  Lookup bad = look_up("usb:0403", 60s, system);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "Error: usb:0403 is not a USB port name; write usb:VID:PID or usb:VID:PID:SERIAL with "
            "hexadecimal ids\n");
  EXPECT_EQ(system.details_calls, 0);
}

}  // namespace
}  // namespace qor
