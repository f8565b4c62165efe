/*
 * Checks standard streams for terminals and switches standard output to untranslated bytes.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "port/env.h"

namespace qor {

bool std_stream_is_terminal(StdStream stream) {
  switch (stream) {
    case StdStream::input: return _isatty(_fileno(stdin)) != 0;
    case StdStream::output: return _isatty(_fileno(stdout)) != 0;
    case StdStream::error: return _isatty(_fileno(stderr)) != 0;
  }
  return false;
}

std::FILE* binary_standard_output() {
  // Flushed before the switch, so text buffered earlier still gets its newlines written as CR LF.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

bool is_standard_output(const std::string&) { return false; }

}  // namespace qor
