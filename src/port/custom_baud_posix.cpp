// Arbitrary baud rates. On Linux the termios2 ioctls take the rate as a number
// (the BOTHER speed code); <asm/termbits.h> must not meet <termios.h>, so this
// file includes only the former. Other POSIX systems have no portable way.
#include <cerrno>

#include "port/custom_baud.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace qor {

#if defined(__linux__)

int set_custom_baud(int fd, long baudrate) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baudrate);
  tio.c_ospeed = static_cast<speed_t>(baudrate);
  if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

long get_baud(int fd) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<long>(tio.c_ospeed);
}

#else

int set_custom_baud(int, long) { return ENOTSUP; }
long get_baud(int) { return -1; }

#endif

}  // namespace qor
