// Ports on other machines, for the table of port schemes: a name is checked
// when it is read (port_name.h) and its host looked up when it is resolved,
// so that a bad name ends the run before anything is sent; the port itself
// connects when it opens.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

struct PortName;
struct PortSource;

// The name itself, once its host has an address. Ends the run (RunError,
// status 1) with one line when it has none ("Error: cannot find the host
// rack3 of rfc2217://rack3:4001 (Name or service not known)"). With `wait`,
// the port is then tried until it opens, as a device path is
// (named_port.h). The name was read well formed (port_name.h).
PortName resolve_network_port(const PortName& name, std::optional<std::chrono::milliseconds> wait,
                              Env& env, const PortSource& source);

// The ports for a name with its address, not yet open.
std::unique_ptr<SerialPort> make_rfc2217_port(const PortName& name, LineSettings settings,
                                              Env& env);
std::unique_ptr<SerialPort> make_socket_port(const PortName& name, LineSettings settings,
                                             Env& env);

// What a raw TCP port cannot do, told once with -v.
std::string socket_port_note(const std::string& name);

}  // namespace qor
