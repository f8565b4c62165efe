#include <unistd.h>

#include "port/env.h"

namespace qor {

bool std_stream_is_terminal(StdStream stream) {
  switch (stream) {
    case StdStream::input: return isatty(STDIN_FILENO) == 1;
    case StdStream::output: return isatty(STDOUT_FILENO) == 1;
    case StdStream::error: return isatty(STDERR_FILENO) == 1;
  }
  return false;
}

}  // namespace qor
