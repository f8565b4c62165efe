#include "support/private_network.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace qor::testing {
namespace {

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

std::optional<std::string> write_setting(const std::string& path, const std::string& value) {
  std::ofstream file(path);
  file << value << '\n';
  file.close();
  if (!file) return "cannot set " + path;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> enter_private_network_with_small_buffers() {
  if (unshare(CLONE_NEWNET) != 0) return system_error("making a network namespace");
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_error("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  std::string failed = up ? "" : system_error("bringing the loopback up");
  if (up) {
    // An address that is not 127.x on the loopback: a system's name lookup
    // asked for configured address kinds (ser2net's) finds no IPv4 on a host
    // with the loopback's own address alone, not even "127.0.0.1". The
    // address is from the documentation range and lives on the loopback, so
    // nothing sent to it leaves the namespace.
    ifreq alias{};
    std::strncpy(alias.ifr_name, "lo:1", IFNAMSIZ - 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
    std::memcpy(&alias.ifr_addr, &address, sizeof address);
    up = ioctl(fd, SIOCSIFADDR, &alias) == 0;
    if (!up) failed = system_error("adding an address to the loopback");
  }
  close(fd);
  if (!up) return failed;
  // min, default, max: the system never grows a connection's buffers past
  // these in this namespace.
  for (const char* setting : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
    if (auto error = write_setting(setting, "4096 4096 4096")) return error;
  }
  return std::nullopt;
}

}  // namespace qor::testing
