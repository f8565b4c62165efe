// Naming a port by the USB device it belongs to: `-d usb:VID:PID` or
// `-d usb:VID:PID:SERIAL`, ids in hexadecimal (any case, up to four digits),
// so that a script keeps finding its board when the device number changes.
// Pure functions over the text and a list of port details.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_details.h"

namespace qor {

struct UsbPortSpec {
  UsbIds ids;
  std::optional<std::string> serial_number;  // everything after the third colon

  bool operator==(const UsbPortSpec&) const = default;
};

// Whether the -d text names a port by USB identity ("usb:..."); any other
// text is a device path.
bool names_usb_port(std::string_view device);

// The parts of a "usb:" text, or nothing when it is not well formed.
std::optional<UsbPortSpec> parse_usb_port_spec(std::string_view device);

// The ports on a USB device with these ids and, when the name gives one, this
// serial number. Serial numbers are compared without regard to case, since
// Windows reports them upper-cased.
std::vector<PortDetails> matching_ports(const UsbPortSpec& wanted,
                                        const std::vector<PortDetails>& ports);

// The message for a "usb:" text that does not find exactly one port: not well
// formed, no match, or several matches (with one line per port, its path and
// serial number); nothing when `matches` holds exactly one port.
std::optional<std::string> usb_port_error(std::string_view device,
                                          const std::vector<PortDetails>& matches);

}  // namespace qor
