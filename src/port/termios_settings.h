// Turns LineSettings into the terminal attributes of an open POSIX serial
// device: a raw 8-bit-clean line (no translation of any byte in either
// direction, no echo, no signals), the receiver on and modem-status lines
// ignored for opening, plus the chosen speed, framing and flow control.
#pragma once

#include <string>

#include "port/serial_port.h"

namespace qor {

// Applies `settings` to the open terminal `fd` (named `name` in messages).
// Throws PortError when a setting is out of range or the device refuses it.
void apply_line_settings(int fd, const std::string& name, const LineSettings& settings);

}  // namespace qor
