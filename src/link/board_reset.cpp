/*
 * Hands perform_reset the lines the port holds, a wait through Env and a callback that prints each
 * step when an output was given.
 */
#include "link/board_reset.h"

#include <fmt/format.h>

namespace qor {

void reset_board(SerialPort& port, const ResetSequence& sequence, Env& env, Output* steps_to) {
  perform_reset(
      port, sequence, held_lines(port),
      [&env](std::chrono::milliseconds length) { env.sleep_for(length); },
      [steps_to](const ResetStep& step) {
        if (steps_to)
          steps_to->line(fmt::format("Reset step {}: {}", step.text(), step.description()));
      });
}

}  // namespace qor
