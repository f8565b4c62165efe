// A port the system knows nothing more about than its path, for tests of
// what is made of the system's port details.
#pragma once

#include <string>
#include <utility>

#include "port/port_details.h"

namespace qor::testing {

inline PortDetails bare_port(std::string path) {
  PortDetails port;
  port.path = std::move(path);
  return port;
}

}  // namespace qor::testing
