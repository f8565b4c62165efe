/*
 * Asks _isatty() about the descriptors behind the C streams stdout and stderr.
 */
#include <io.h>

#include <cstdio>

#include "upload/std_streams.h"

namespace qor {

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }
bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace qor
