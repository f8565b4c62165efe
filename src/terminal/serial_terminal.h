// The serial terminal entered after the operation with --terminal.
#pragma once

#include "cli/options.h"
#include "port/serial_port.h"

namespace qor {

// Runs the terminal on the open port until the user leaves it.
void run_terminal(SerialPort& port, const Options& options);

}  // namespace qor
