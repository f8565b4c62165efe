/*
 * Walks from process ids to their descriptors to the vnode behind each one, and keeps the
 * processes where a vnode is the same character device as the path. Devices are compared by
 * number, not by name, so a link given as the path finds the same users.
 */
#include <libproc.h>
#include <sys/proc_info.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "port/port_users.h"

namespace qor {

std::vector<PortUser> other_port_users(const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return {};
  const pid_t self = ::getpid();

  const int room = proc_listallpids(nullptr, 0);
  if (room <= 0) return {};
  // The first call only gives a size; the 16 spare entries leave room for processes started before
  // the second call fills the list.
  std::vector<pid_t> pids(static_cast<std::size_t>(room) + 16);
  const int count = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
  if (count <= 0) return {};
  pids.resize(static_cast<std::size_t>(count));

  std::vector<PortUser> users;
  for (const pid_t pid : pids) {
    if (pid == self || pid <= 0) continue;
    // A process we may not inspect, or one that ends meanwhile, is skipped.
    const int bytes = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, nullptr, 0);
    if (bytes <= 0) continue;
    // proc_pidinfo answers in bytes, not entries, hence the division here and after the second
    // call.
    std::vector<proc_fdinfo> fds(static_cast<std::size_t>(bytes) / sizeof(proc_fdinfo) + 8);
    const int got = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, fds.data(),
                                 static_cast<int>(fds.size() * sizeof(proc_fdinfo)));
    if (got <= 0) continue;
    fds.resize(static_cast<std::size_t>(got) / sizeof(proc_fdinfo));
    const bool uses = std::any_of(fds.begin(), fds.end(), [&](const proc_fdinfo& fd) {
      if (fd.proc_fdtype != PROX_FDTYPE_VNODE) return false;
      vnode_fdinfowithpath vnode{};
      if (proc_pidfdinfo(pid, fd.proc_fd, PROC_PIDFDVNODEPATHINFO, &vnode, sizeof vnode) !=
          static_cast<int>(sizeof vnode))
        return false;
      const vinfo_stat& opened = vnode.pvip.vip_vi.vi_stat;
      // vst_rdev is the device the node stands for; vst_dev would be the file system holding the
      // node.
      return S_ISCHR(opened.vst_mode) && opened.vst_rdev == static_cast<std::uint32_t>(target.st_rdev);
    });
    if (!uses) continue;
    // Zeroed, so that a failed proc_name leaves an empty name and "?" is reported.
    char name[2 * MAXCOMLEN + 1] = {};
    proc_name(pid, name, sizeof name);
    users.push_back({static_cast<long>(pid), name[0] != '\0' ? name : "?"});
  }
  std::sort(users.begin(), users.end(),
            [](const PortUser& a, const PortUser& b) { return a.pid < b.pid; });
  return users;
}

}  // namespace qor
