// What the system knows about its serial ports: for each port the device
// name, and where the port sits on a USB device, that device's identity and
// the port's place: where the device is plugged in and which of its
// interfaces the port is.
//
// serial_port_details() asks the system and opens no port: nothing is
// written to any device. Each platform has its own file:
// sysfs_ports_linux.cpp (sysfs), port_details_win32.cpp (SetupAPI),
// port_details_darwin.cpp (IOKit). A port the system cannot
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
  // Where the port is plugged in, as BUS-PORTS:CONFIGURATION.INTERFACE
  // ("1-2.3:1.0": bus 1, port 3 of the hub on port 2, configuration 1,
  // interface 0); empty when unknown. It stays when the adapter is exchanged
  // for another in the same socket.
  std::string usb_path = {};
  std::optional<int> interface_number = std::nullopt;  // the USB interface the port is, when known

  bool operator==(const PortDetails&) const = default;
};

// The ports the system describes, in no particular order.
std::vector<PortDetails> serial_port_details();

}  // namespace qor
