/*
 * Toggles DTR to restart the board, blocking the caller for 900 ms in all.
 */
#include "link/reset_pulse.h"

namespace qor {

void pulse_reset(SerialPort& port, Env& env) {
  port.set_dtr(false);
  env.sleep_for(RESET_STEP);
  port.set_dtr(true);
  env.sleep_for(RESET_STEP);
  port.set_dtr(false);
  env.sleep_for(RESET_STEP);
}

}  // namespace qor
