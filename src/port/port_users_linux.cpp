/*
 * Walks /proc, compares the device behind every open descriptor of each other process with the
 * device at the path, and keeps the processes that match. For a pseudo-terminal slave it also
 * notes whether the process holds a master, which marks the program at the line's other end.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "port/port_users.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

// Unix 98 pseudo-terminals: the multiplexer /dev/ptmx (5, 2) hands out the
// masters; the slaves' majors are 136 to 143.
constexpr unsigned PTMX_MAJOR = 5, PTMX_MINOR = 2;
constexpr unsigned PTY_SLAVE_FIRST_MAJOR = 136, PTY_SLAVE_LAST_MAJOR = 143;

bool is_pty_slave(dev_t device) {
  return major(device) >= PTY_SLAVE_FIRST_MAJOR && major(device) <= PTY_SLAVE_LAST_MAJOR;
}

bool is_pty_master(const struct stat& info) {
  // A master opened through /dev/pts/ptmx is the same device.
  return S_ISCHR(info.st_mode) && major(info.st_rdev) == PTMX_MAJOR &&
         minor(info.st_rdev) == PTMX_MINOR;
}

// The name is the first line of the process's comm file; when that can't be read, as after the
// process has ended, getline leaves the string empty and "?" stands in.
std::string program_name(const fs::path& process) {
  std::ifstream comm(process / "comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "?" : name;
}

// Keeps std::stol away from the other entries of /proc, such as "self" or "meminfo", on which it
// would throw.
bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isdigit(c) != 0;
  });
}

}  // namespace

std::vector<PortUser> other_port_users(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
  const bool pty = is_pty_slave(target.st_rdev);
  const long self = static_cast<long>(::getpid());

  std::vector<PortUser> users;
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    const std::string pid_text = process.path().filename().string();
    if (!all_digits(pid_text)) continue;
    const long pid = std::stol(pid_text);
    if (pid == self) continue;
    bool uses = false, holds_master = false;
    std::error_code fd_error;
    // A process we may not inspect, or one that ends meanwhile, is skipped.
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", fd_error)) {
      struct stat opened {};
      // stat follows the descriptor's link to the open file itself; lstat would describe only the
      // link.
      if (::stat(fd.path().c_str(), &opened) != 0) continue;
      // No early exit on a match: the master may sit on a later descriptor than the slave, and
      // both flags are needed below.
      if (S_ISCHR(opened.st_mode) && opened.st_rdev == target.st_rdev) uses = true;
      if (is_pty_master(opened)) holds_master = true;
    }
    // A master counts only when the target is a slave: a terminal program that holds masters for
    // its own windows is still reported as a user of /dev/ttyUSB0.
    if (uses && !(pty && holds_master)) users.push_back({pid, program_name(process.path())});
  }
  std::sort(users.begin(), users.end(),
            [](const PortUser& a, const PortUser& b) { return a.pid < b.pid; });
  return users;
}

}  // namespace qor
