/*
 * Asks isatty() about the descriptors of standard output and standard error.
 */
#include <unistd.h>

#include "upload/std_streams.h"

namespace qor {

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace qor
