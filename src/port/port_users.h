// The other programs that have a serial device open. The port lock keeps
// out programs that open the device after us and lock it too, but not one
// that already has it open without locking (a terminal program, a console
// server, a modem manager probing a new port, a forgotten `cat`): it would
// read the board's replies. The run looks as soon as it has opened the
// port, before it sends anything.
//
// port_users_linux.cpp looks through every process's open files, as fuser
// does; port_users_darwin.cpp asks the system for each process's open
// vnodes; on Windows a device is opened exclusively, so another program
// that has it makes the open fail, and port_users_win32.cpp finds nobody.
#pragma once

#include <string>
#include <vector>

namespace qor {

struct PortUser {
  long pid = 0;
  std::string name;  // the program's name as the system keeps it

  bool operator==(const PortUser&) const = default;
};

// The processes other than this one that have the character device at
// `path` (or the device a link at `path` points to) open, in the order of
// their process ids. Processes this user may not inspect are not seen, and
// a path that is no character device has no users. On a pseudo-terminal, a
// process that also holds a pseudo-terminal master is taken for the program
// at the line's other end (the one that made the pseudo-terminal: a
// simulated board, socat) and is not a user.
std::vector<PortUser> other_port_users(const std::string& path);

}  // namespace qor
