// The reset of the board: the run's sequence (--reset, port/reset_sequence.h)
// performed on the port, its waits through the Env so that Ctrl+C ends them.
// The run sends it before its steps (unless -r or --reset none), and a
// retried step before its third try and every one after.
#pragma once

#include "base/output.h"
#include "port/reset_sequence.h"
#include "port/serial_port.h"
#include "sys/env.h"

namespace qor {

// The lines the port holds are set again after the steps, to their states
// before them. With `steps_to`,
// each step is told there as it is done:
//   "Reset step D0: DTR inactive"
void reset_board(SerialPort& port, const ResetSequence& sequence, Env& env,
                 Output* steps_to = nullptr);

}  // namespace qor
