/*
 * Points closed standard descriptors at /dev/null, which keeps later opens off 0 to 2, and answers
 * questions about the streams from the descriptors themselves.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/env.h"

namespace qor {

void open_missing_standard_streams() {
  // open() takes the lowest free descriptor: going up from 0, a closed one
  // is the one it takes.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // With only 1 closed, open() returns 1 and nothing needs moving; if open() fails, the
    // descriptor stays closed and no error is reported.
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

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
  // Device and inode are compared, so another link to the redirected file matches too; a path that
  // stat() cannot reach gives false.
  struct stat named {}, output {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

}  // namespace qor
