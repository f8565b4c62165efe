// Baud rates that have no termios constant (250000, 1000000 on some systems),
// set through the kernel's arbitrary-rate interface. Kept apart from
// <termios.h> because the kernel's own termios header clashes with it.
#pragma once

namespace qor {

// Sets `baudrate` as both input and output speed of the open terminal `fd`,
// leaving every other line setting as it is. Returns 0, or the error number
// (ENOTSUP where the system has no way to set an arbitrary rate).
int set_custom_baud(int fd, long baudrate);

// The output speed of the open terminal `fd` in bits per second, whether it
// was set by constant or by number; -1 when it cannot be read.
long get_baud(int fd);

}  // namespace qor
