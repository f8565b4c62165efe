/*
 * Sorts port errors into those that end the run, gone and stalled, and those a caller may go on
 * from. end_run_on_port_loss throws for the first sort and returns for the rest, so a catch block
 * calls it before its own reporting.
 */
#include "link/port_loss.h"

#include <fmt/format.h>

#include "base/run_error.h"

namespace qor {

bool ends_run(const PortError& error) {
  return error.kind() == PortError::Kind::gone || error.kind() == PortError::Kind::stalled;
}

std::string port_loss_message(const std::string& port, const PortError& error) {
  if (error.kind() == PortError::Kind::stalled)
    return fmt::format(
        "Error: serial port {} stopped taking data ({}); with RTS/CTS flow control the board "
        "must drive CTS active",
        port, error.what());
  return fmt::format("Error: serial port {} is gone ({})", port, error.what());
}

void end_run_on_port_loss(const std::string& port, const PortError& error) {
  if (ends_run(error)) throw RunError(port_loss_message(port, error), FailureKind::port);
}

}  // namespace qor
