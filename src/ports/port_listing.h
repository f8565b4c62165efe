// `--list`: the ports the port prompt would offer, one line each, with what
// the system knows about them. Probing opens and closes each candidate, as
// the prompt does; nothing is written to any port.
#pragma once

#include <string>
#include <vector>

#include "base/output.h"
#include "port/port_details.h"
#include "sys/env.h"

namespace qor {

// One line: the path, then where known the USB ids as VID:PID (four
// lower-case hex digits each), the manufacturer and product in double quotes,
// "serial" and the serial number, the alias, the place as a usb-path: name
// and "interface" and the interface number, separated by two spaces:
//   /dev/ttyUSB0  0403:6001  "FTDI" "FT232R USB UART"  serial A10K3Q2X  /dev/serial/by-id/...
//       usb-path:1-2.3:1.0  interface 0              (all on one line)
// `details` may be null (nothing known).
std::string port_listing_line(const std::string& path, const PortDetails* details);

// The same as a `port` event (--json): "path", "vid" and "pid" (four
// lower-case hex digits), "manufacturer", "product", "serial", "alias";
// null where nothing is known; then "usb_path" and "interface", only where
// known.
RunEvent port_event(const std::string& path, const PortDetails* details);

// A line for each of `ports` with its entry in `details`, if any; when
// `ports` is empty, "Sorry, No available serial port found". With events,
// a port event for each.
void print_port_listing(const std::vector<std::string>& ports,
                        const std::vector<PortDetails>& details, Output& out);

// The whole listing: the platform's candidates that open, with the system's
// port details. "Unsupported platform" ends the run as at the prompt.
void list_serial_ports(Output& out, Env& env);

}  // namespace qor
