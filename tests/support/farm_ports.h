// The ports of a farm's rack as the system describes them: an adapter with a
// serial number, two identical adapters without one on a hub, a dual-port
// chip whose two interfaces share one serial number, and a mainboard port.
// Only the place tells the hub's adapters and the chip's ports apart.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "port/port_details.h"

namespace qor::testing {

inline PortDetails farm_port(std::string path, std::uint16_t vid, std::uint16_t pid,
                             std::string serial, std::string place, int interface) {
  PortDetails port;
  port.path = std::move(path);
  port.usb = UsbIds{vid, pid};
  port.serial_number = std::move(serial);
  port.usb_path = std::move(place);
  port.interface_number = interface;
  return port;
}

inline std::vector<PortDetails> farm_ports() {
  PortDetails mainboard;
  mainboard.path = "/dev/ttyS0";
  return {
      farm_port("/dev/ttyUSB0", 0x0403, 0x6001, "A10K3Q2X", "1-1:1.0", 0),
      farm_port("/dev/ttyUSB3", 0x1a86, 0x7523, "", "1-5.1:1.0", 0),
      farm_port("/dev/ttyUSB4", 0x1a86, 0x7523, "", "1-5.2:1.0", 0),
      farm_port("/dev/ttyUSB5", 0x0403, 0x6010, "FT2DUAL", "1-6:1.0", 0),
      farm_port("/dev/ttyUSB6", 0x0403, 0x6010, "FT2DUAL", "1-6:1.1", 1),
      farm_port("/dev/ttyUSB7", 0x0403, 0x6001, "B20K3Q2X", "1-50:1.0", 0),
      mainboard,
  };
}

}  // namespace qor::testing
