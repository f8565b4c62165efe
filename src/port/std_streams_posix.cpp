#include <sys/stat.h>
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

bool std_stream_takes_escapes(StdStream stream) { return std_stream_is_terminal(stream); }

std::FILE* binary_standard_output() { return stdout; }

bool is_standard_output(const std::string& path) {
  struct stat named {}, output {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

}  // namespace qor
