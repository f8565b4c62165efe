/*
 * Requires both descriptors to be terminals, so redirecting either one gives false.
 */
#include <unistd.h>

#include "cli/interactive.h"

namespace qor {

bool stdin_and_stdout_are_terminals() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace qor
