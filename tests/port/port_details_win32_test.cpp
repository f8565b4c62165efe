#include <gtest/gtest.h>

#include "port/port_details.h"

namespace qor {
namespace {

// Whatever the machine has: every port found is a COM port, and the printer
// ports of the same device class are left out.
TEST(PortDetailsWin32, OnlyComPorts) {
  for (const PortDetails& port : serial_port_details()) {
    EXPECT_TRUE(port.path.starts_with("COM")) << port.path;
    if (!port.usb) {
      EXPECT_EQ(port.serial_number, "") << port.path;
    }
  }
}

}  // namespace
}  // namespace qor
