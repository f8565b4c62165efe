// The reset pulse: DTR inactive, active, inactive again, 0.3 s each, after
// which the board has restarted into its bootloader. The run sends it before
// its steps (unless -r), and a retried step before its third try and every
// one after.
#pragma once

#include <chrono>

#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

inline constexpr std::chrono::milliseconds RESET_STEP{300};

void pulse_reset(SerialPort& port, Env& env);

}  // namespace qor
