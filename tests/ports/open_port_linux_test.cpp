// Ports opened by name against the simulated board on a pseudo-terminal:
// the name goes through the port table to the platform's port, as in a run.
#include "ports/open_port.h"

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "link/hex.h"
#include "ports/named_port.h"
#include "support/sim_process.h"

namespace qor {
namespace {

using testing::SimProcess;

TEST(OpenPort, ADevicePathOpensThePlatformPortWithTheSettingsAsked) {
  SimProcess sim;
  LineSettings settings;
  settings.baudrate = 115200;
  settings.rtscts = true;
  const PortName name = named_port(sim.port(), std::nullopt, system_env());
  auto port = open_port(name, settings, system_env());
  ASSERT_TRUE(port->is_open());
  EXPECT_EQ(port->name(), sim.port());
  EXPECT_EQ(port->settings().baudrate, 115200);
  EXPECT_TRUE(port->settings().rtscts);

  // The board acknowledges a preamble and its memory-read header with 0xCC.
  port->write(parse_hex_token("55AA030000010400").value());
  Bytes reply;
  while (reply.size() < 7) {
    const Bytes chunk = port->read(16);
    if (chunk.empty()) break;
    reply.insert(reply.end(), chunk.begin(), chunk.end());
  }
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.front(), 0xCC);
  port->close();
}

TEST(OpenPort, AMissingDeviceIsAPortErrorAndAnUnknownSchemeEndsTheRun) {
  EXPECT_THROW(open_port("/dev/qor-no-such-port", {}, system_env()), PortError);
  EXPECT_THROW(open_port("nosuch://host:1", {}, system_env()), RunError);
}

}  // namespace
}  // namespace qor
