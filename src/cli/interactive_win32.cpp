/*
 * Gets each stream's descriptor from the C runtime and requires both to pass _isatty.
 */
#include <io.h>
#include <stdio.h>

#include "cli/interactive.h"

namespace qor {

bool stdin_and_stdout_are_terminals() {
  return _isatty(_fileno(stdin)) != 0 && _isatty(_fileno(stdout)) != 0;
}

}  // namespace qor
