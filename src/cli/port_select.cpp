/*
 * Reports no ports: both listings return an empty list, and choose_port prints the apology and
 * throws RunExit with 0, reading neither its list nor its input.
 */
#include "cli/port_select.h"

#include "link/run_exit.h"

namespace qor {

// TODO(port choice): not built yet.
std::vector<std::string> serial_ports(const std::vector<std::string>&,
                                      const std::function<bool(const std::string&)>&) {
  return {};
}
std::vector<std::string> serial_ports() { return {}; }
std::string choose_port(const std::vector<std::string>&, Output& out, std::istream&) {
  out.line("Sorry, No available serial port found");
  throw RunExit{0};
}

}  // namespace qor
