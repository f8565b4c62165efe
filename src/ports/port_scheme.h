// The kinds of port name that -d takes, one row each: a `usb:` name or a
// `usb-path:` name (where the port is plugged in), looked up among the
// system's USB ports; a port on another machine, through a
// Telnet COM-PORT-OPTION server (`rfc2217://HOST:PORT`) or raw TCP
// (`socket://HOST:PORT`); and a device path (/dev/ttyUSB0, COM3), the row
// every name without a scheme falls to. A name that starts with a
// scheme no row knows ("tcp://host:4001") is refused, naming the known forms.
//
// A name is read once into a PortName (port_name.h), which points to its
// row: a network row's names carry their parsed address. A row resolves its
// names to what is opened (a usb: name becomes its port's path; with
// --wait, once the port is there) and makes the port for a resolved name;
// the run's decoration is put around it by make_port() (open_port.h), not
// by the row. Adding a kind of port is a row here plus the files of its
// port. The table is constant; any thread may read it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

struct PortName;
struct PortSource;

struct PortScheme {
  // How its names begin ("usb:"); empty for the row of device paths.
  std::string_view prefix;
  // The form of its names, for messages ("usb:VID:PID[:SERIAL]").
  std::string_view form;
  // Whether its names are HOST:PORT after the prefix, read into the name's
  // address (network_address.h).
  bool has_address = false;
  // The name to open for `name`, with `wait` first waiting for the port to
  // be there (see named_port.h). Ends the run (RunError) for a name of the
  // row that is not well formed or finds no port.
  PortName (*resolve)(const PortName& name, std::optional<std::chrono::milliseconds> wait,
                      Env& env, const PortSource& source);
  // A port for a resolved name, not yet open and not yet decorated.
  std::unique_ptr<SerialPort> (*make)(const PortName& name, LineSettings settings, Env& env);
  // What the run says once with -v about a port of the row after opening
  // it (what it cannot carry), or nullptr.
  std::string (*note)(const std::string& name) = nullptr;
  // The shortest silence that ends a reply of unknown length with --fast on
  // a port of the row, whatever the line's rate: what the road to the board
  // adds to the pauses inside one of its bursts. Zero for a local port.
  std::chrono::milliseconds shortest_reply_gap{0};
  // Whether the refusal of a name with an unknown scheme names this form;
  // the usb: row stands there for both ways of naming a USB port.
  bool named_among_known = true;
};

// Every row, the device paths' last.
std::span<const PortScheme> port_schemes();

// The scheme a name begins with ("rfc2217://" for "rfc2217://host:4001"), or
// nothing for a name without one. A scheme is a letter, then letters,
// digits, '+', '-' or '.', then "://".
std::optional<std::string_view> name_scheme(std::string_view name);

// The row for `name`. A name with a scheme no row knows ends the run with
// status 1 and one line naming the known forms (RunError). Only for a name
// not read yet (read_port_name() asks it once) and for a port's name()
// (what its road adds to a reply's pauses).
const PortScheme& port_scheme(std::string_view name);

// The row of device paths.
const PortScheme& device_scheme();

}  // namespace qor
