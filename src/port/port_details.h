// What the system knows about its serial ports: for each port the device
// name, and where the port sits on a USB device, that device's identity.
//
// serial_port_details() asks the system and opens no port: nothing is
// written to any device. Each platform has its own file:
// sysfs_ports_linux.cpp (sysfs), port_details_win32.cpp (SetupAPI),
// port_details_darwin.cpp (no details yet). A port the system cannot
// describe is simply missing from the result; callers that list ports take
// their names from elsewhere and add the details found here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor {

struct UsbIds {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;

  bool operator==(const UsbIds&) const = default;
};

struct PortDetails {
  std::string path;           // the name to open: "/dev/ttyUSB0", "COM3"
  std::optional<UsbIds> usb;  // nothing when the port is not on a USB device
  std::string manufacturer;   // each text empty when unknown
  std::string product;
  std::string serial_number;
  std::string alias;  // a name that stays when the device number changes:
                      // the /dev/serial/by-id/ link on Linux

  bool operator==(const PortDetails&) const = default;
};

// The ports the system describes, in no particular order.
std::vector<PortDetails> serial_port_details();

}  // namespace qor
