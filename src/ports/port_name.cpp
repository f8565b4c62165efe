/*
 * Pairs a name with its row of the scheme table, so that later code can ask the row and not the
 * text. A malformed network address ends the run here, before the caller gets a PortName.
 */
#include "ports/port_name.h"

#include <fmt/format.h>

#include <variant>

#include "base/run_error.h"
#include "ports/port_scheme.h"

namespace qor {

bool PortName::is_device() const { return scheme == &device_scheme(); }

PortName read_port_name(std::string text) {
  PortName name;
  name.scheme = &port_scheme(text);
  if (name.scheme->has_address) {
    // The prefix matched is as long as the name's own scheme, whatever its case.
    auto parsed = parse_network_address(text, name.scheme->prefix);
    if (const auto* problem = std::get_if<std::string>(&parsed))
      end_run(fmt::format("Error: bad port name {}: {}; write {}", text, *problem,
                          name.scheme->form),
              FailureKind::port);
    name.address = std::get<NetworkAddress>(std::move(parsed));
  }
  // Moved last, because the row lookup, the address parse and the error message above all read the
  // text.
  name.text = std::move(text);
  return name;
}

PortName device_port_name(std::string path) {
  PortName name;
  name.text = std::move(path);
  name.scheme = &device_scheme();
  return name;
}

}  // namespace qor
