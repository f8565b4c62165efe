/*
 * Prints before throwing, because RunExit carries a status but no text.
 */
#include "link/run_exit.h"

#include "link/output.h"

namespace qor {

void end_run(Output& out, std::string_view message) {
  out.line(message);
  throw RunExit{1};
}

}  // namespace qor
