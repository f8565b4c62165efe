// Ports on other machines, for the table of port schemes: a name is checked
// and its host looked up when it is resolved, so that a bad name ends the
// run before anything is sent; the port itself connects when it opens.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

struct PortSource;

// The name itself, once it is well formed and its host has an address.
// Ends the run (RunError, status 1) with one line saying what is wrong
// ("Error: bad port name rfc2217://rack3: no port number; write
// rfc2217://HOST:PORT"). With `wait`, the port is then tried until it
// opens, as a device path is (named_port.h).
std::string resolve_network_port(const std::string& name,
                                 std::optional<std::chrono::milliseconds> wait, Env& env,
                                 const PortSource& source);

std::unique_ptr<SerialPort> make_rfc2217_port(std::string name, LineSettings settings, Env& env);
std::unique_ptr<SerialPort> make_socket_port(std::string name, LineSettings settings, Env& env);

// What a raw TCP port cannot do, told once with -v.
std::string socket_port_note(const std::string& name);

}  // namespace qor
