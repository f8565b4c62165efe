// The port faults that end a run at once, whatever step meets them: a device
// that went away (a pulled USB adapter, a hang-up), where every further byte
// would fail the same way, and a line that takes no more data (flow control
// holding it: with RTS/CTS the board must drive CTS active). Other port
// errors are the caller's to report and go on from.
#pragma once

#include <string>

#include "port/serial_port.h"

namespace qor {

// Whether the error ends the run.
bool ends_run(const PortError& error);

// The one line for a fault that ends the run, naming the port.
std::string port_loss_message(const std::string& port, const PortError& error);

// Throws RunError (status 1) with that line when the error ends the run;
// returns otherwise.
void end_run_on_port_loss(const std::string& port, const PortError& error);

}  // namespace qor
