// Opening a port by its name: the one way the run, the terminal's
// reconnection and the tests come to a port. The name is one that
// named_port() has resolved (a device path, or a name of a scheme the port
// table knows); the row of its scheme makes the port, and the run's Env
// decorates it (Env::decorate_port(): counting its bytes, giving up on a
// stop), whatever its kind.
#pragma once

#include <memory>
#include <string>

#include "port/serial_port.h"
#include "ports/port_name.h"
#include "sys/env.h"

namespace qor {

// A port for `name`, with these settings, decorated, not yet open.
std::unique_ptr<SerialPort> make_port(const PortName& name, LineSettings settings, Env& env);

// The same port, opened. Throws PortError with the system's reason when it
// cannot be opened, and PortOpenError, having closed it again at once, when
// a device is open in another program too (other_port_users()).
std::unique_ptr<SerialPort> open_port(const PortName& name, LineSettings settings, Env& env);
// For a name not read yet (a candidate path, a test's): read_port_name()
// first, which ends the run (RunError) for a scheme no row knows.
std::unique_ptr<SerialPort> open_port(std::string name, LineSettings settings, Env& env);

}  // namespace qor
