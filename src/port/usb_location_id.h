// The place of a USB device from the location id macOS gives it (IOKit's
// locationID): the bus in the top byte, then one hexadecimal digit per hub
// port from the root down, ending at the first zero digit. 0x14230000 is
// port 3 of the hub on port 2 of bus 0x14. A pure function, used by
// port_details_darwin.cpp and tested on any platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qor {

// The place as --list shows it and usb-path: takes it, with configuration 1
// and `interface_number`: "20-2.3:1.0" for 0x14230000. Nothing for a
// location id without a port.
std::optional<std::string> usb_place_from_location_id(std::uint32_t location_id,
                                                      int interface_number);

}  // namespace qor
