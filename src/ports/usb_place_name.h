// Naming a port by where it is plugged in: `-d usb-path:BUS-PORTS:CONFIG.INTERFACE`
// ("usb-path:1-2.3:1.0", the place --list shows), or `-d usb-path:BUS-PORTS`
// for every interface of the device in that socket and of every device on a
// hub there (with --all, every port of a multi-port chip or of a hub). The name stays when the
// adapter is exchanged for another in the same socket, and tells apart
// identical adapters without serial numbers and the ports of a dual-port
// chip. Pure functions over the text and a list of port details.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/port_details.h"

namespace qor {

struct UsbPlaceSpec {
  std::string device;                    // "1-2.3": the bus and the hub ports
  std::optional<std::string> interface_part;  // "1.0": configuration and interface
  bool operator==(const UsbPlaceSpec&) const = default;
};

// The form, for messages and the table of schemes.
inline constexpr std::string_view USB_PLACE_FORM = "usb-path:BUS-PORTS[:CONFIG.INTERFACE]";

// Whether the -d text names a port by its place ("usb-path:...").
bool names_usb_place(std::string_view device);

// The parts of a "usb-path:" text, or nothing when it is not well formed:
// BUS is a decimal number, PORTS decimal numbers joined by '.', CONFIG and
// INTERFACE decimal numbers.
std::optional<UsbPlaceSpec> parse_usb_place_spec(std::string_view device);

// The ports at that place: with an interface, the port whose place is the
// name's; without, every interface of the device there and of the devices on
// hubs below it ("1-5" takes "1-5:1.0", "1-5.1:1.0" and "1-5.2.4:1.1", not
// "1-50:1.0").
std::vector<PortDetails> ports_at_place(const UsbPlaceSpec& wanted,
                                        const std::vector<PortDetails>& ports);

// The message for a "usb-path:" text that does not find exactly one port: not
// well formed, no match, or several matches (one line per port, its path and
// place); nothing when `matches` holds exactly one port.
std::optional<std::string> usb_place_error(std::string_view device,
                                           const std::vector<PortDetails>& matches);

}  // namespace qor
