// The port named with -d, made ready to open: the row of its scheme
// (port_scheme.h) resolves it. A device path stays as it is, a `usb:` name
// (usb_port_name.h) or a `usb-path:` name (usb_place_name.h) is looked up
// among the system's ports, and with --wait
// the port is waited for until it is there and opens.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/output.h"
#include "port/port_details.h"
#include "ports/port_name.h"
#include "sys/env.h"

namespace qor {

// Where the ports are looked up and how one is tried; tests put in their own.
struct PortSource {
  std::function<std::vector<PortDetails>()> details;  // empty: serial_port_details()
  // Whether the port opens within the time given; empty: port_opens() with
  // the run's Env.
  std::function<bool(const PortName&, std::chrono::milliseconds)> opens;
  std::chrono::milliseconds poll_interval{100};
};

// The port to open for `device`, read once (port_name.h) and resolved. A
// path comes back unchanged; a usb: name gives the path of the one port it
// matches, and otherwise the run ends with status 1 (RunError) with
// usb_port_error()'s message.
//
// With `wait`, first waits up to that long, trying again every poll
// interval (sleeping through `env`), each try given what is left of the wait, until the port opens (a usb: name: until it matches exactly
// one port and that port opens; several matches end the wait at once, as they will not become one).
// When the time runs out the run goes on all the same, so opening meets the usual error. A usb:
// name that is not well formed ends the run before any waiting. Nothing is written to any port.
//
// A name with a scheme no row knows ends the run before any waiting, naming
// the known forms.
PortName named_port(std::string device, std::optional<std::chrono::milliseconds> wait, Env& env,
                    PortSource source = {});

// The rows' resolvers (port_scheme.h), for named_port(); `source` is
// complete (both functions given).
PortName resolve_device_path(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                             Env& env, const PortSource& source);
PortName resolve_usb_port(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                          Env& env, const PortSource& source);
// A usb-path: name (usb_place_name.h), as a usb: name is resolved: the one
// port at the place, with --wait once it is there and opens.
PortName resolve_usb_place(const PortName& device, std::optional<std::chrono::milliseconds> wait,
                           Env& env, const PortSource& source);

}  // namespace qor
