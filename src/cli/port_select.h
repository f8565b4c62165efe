// Choosing a port when none was named: list the ports that can be opened and
// let the user pick one by number.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "link/output.h"

namespace qor {

// The candidates that opened, in candidate order. `can_open` tries one name.
std::vector<std::string> serial_ports(const std::vector<std::string>& candidates,
                                      const std::function<bool(const std::string&)>& can_open);

// The platform's candidates probed through the port layer.
std::vector<std::string> serial_ports();

// Lists `ports` and reads the user's choice from `in`. No port: the apology
// and status 0; a bad choice: the error and status 1 (RunExit).
std::string choose_port(const std::vector<std::string>& ports, Output& out, std::istream& in);

}  // namespace qor
