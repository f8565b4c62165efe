// The typed line on POSIX systems: read(2) a byte at a time, so that the
// key reader finds what follows the line still waiting.
#include "console/typed_line.h"

#include <errno.h>
#include <unistd.h>

#include <system_error>

#include "console/console.h"

namespace qor {

std::string read_console_line() {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ConsoleError("Reading a line: " + std::system_category().message(errno));
    }
    if (n == 0 || c == '\n') break;
    line += c;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

}  // namespace qor
