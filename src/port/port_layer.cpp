#include "port/serial_port.h"

namespace qor {

// One layer on every platform; the serial twins are its two halves.
std::string port_layer_name() { return "qor-port"; }
std::optional<std::string> port_layer_version() { return QOR_VERSION; }

}  // namespace qor
