// Choosing a port when none was named: list the ports that can be opened and
// let the user pick one by number.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "base/output.h"
#include "ports/port_name.h"
#include "sys/env.h"

namespace qor {

// The candidates that opened, in candidate order. `can_open` tries one name.
std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& can_open);

// Whether the port, opened by its name (open_port.h), opens with default
// settings; it is closed again at once and nothing is written to it. A name
// not read yet is read first (port_name.h).
bool port_opens(Env& env, const PortName& name,
                std::chrono::milliseconds open_timeout = std::chrono::milliseconds::zero());
bool port_opens(Env& env, const std::string& name,
                std::chrono::milliseconds open_timeout = std::chrono::milliseconds::zero());

// The platform's candidates, each opened with default settings and closed at
// once; one that fails to open is left out. On a platform without known
// candidates: "Unsupported platform" on standard error and status 1 (RunError).
std::vector<std::string> serial_ports(Env& env);

// Lists `ports` on `out` and reads the user's choice, one line from `in`.
// The prompt goes to `prompt_console` when given (the user is at a terminal),
// else through `out`. No port: the apology and status 0; a bad choice or the
// end of input: the error and status 1 (RunError).
std::string choose_port(const std::vector<std::string>& ports, Output& out, std::istream& in,
                        std::ostream* prompt_console);

}  // namespace qor
