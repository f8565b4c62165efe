// The test bridge for the control lines: a library the tests preload into
// the uploader (LD_PRELOAD) so that the real, unchanged program drives DTR,
// RTS and BREAK on a simulated board's pseudo-terminal, which has no such
// lines. Real adapters do not need it.
//
// QOR_LINE_BRIDGE names the boards: PORT=SOCKET, several separated by ';'.
// The modem-line and BREAK calls on a descriptor whose device is one of the
// PORTs (compared by device number, so a link to the port is the port) go to
// that board's socket (qor-board-sim --line-bridge SOCKET, sim/line_bridge.h)
// instead of the pseudo-terminal: ioctl's TIOCMGET, TIOCMSET, TIOCMBIS,
// TIOCMBIC, TIOCSBRK and TIOCCBRK, and tcsendbreak(). Each call is one
// connection and returns once the board has acted on it; TIOCMGET reads the
// board's levels of DTR and RTS (CTS, DSR, CD and RI read inactive). A
// board that cannot be reached fails the call with EIO. Every other call
// goes to the system unchanged.
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long tcsendbreak(fd, 0) holds the break, as Linux does.
constexpr useconds_t SEND_BREAK_US = 250000;

using IoctlCall = int (*)(int, unsigned long, ...);
using SendBreakCall = int (*)(int, int);

// The board's socket for the descriptor's device, into `socket_path`; false
// when the descriptor is none of the bridged ports.
bool bridged_socket(int fd, char* socket_path, size_t size) {
  const char* boards = getenv("QOR_LINE_BRIDGE");
  if (boards == nullptr) return false;
  struct stat device;
  if (fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  for (const char* entry = boards; *entry != '\0';) {
    const char* end = strchr(entry, ';');
    const size_t length = end ? static_cast<size_t>(end - entry) : strlen(entry);
    const char* equals = static_cast<const char*>(memchr(entry, '=', length));
    if (equals != nullptr) {
      char port[256];
      const size_t port_length = static_cast<size_t>(equals - entry);
      const size_t socket_length = length - port_length - 1;
      struct stat named;
      if (port_length < sizeof port && socket_length < size) {
        memcpy(port, entry, port_length);
        port[port_length] = '\0';
        if (stat(port, &named) == 0 && named.st_rdev == device.st_rdev) {
          memcpy(socket_path, equals + 1, socket_length);
          socket_path[socket_length] = '\0';
          return true;
        }
      }
    }
    if (end == nullptr) break;
    entry = end + 1;
  }
  return false;
}

// One request to the board; the levels it answers with, as TIOCM_ bits
// (and `brk`). False when the board cannot be reached.
bool ask_board(const char* socket_path, const char* request, int* bits) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (strlen(socket_path) >= sizeof address.sun_path) return false;
  strcpy(address.sun_path, socket_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  char answer[16] = {};
  size_t got = 0;
  bool ok =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request, strlen(request), MSG_NOSIGNAL) == static_cast<ssize_t>(strlen(request));
  while (ok && got < sizeof answer - 1 && memchr(answer, '\n', got) == nullptr) {
    const ssize_t n = read(fd, answer + got, sizeof answer - 1 - got);
    if (n <= 0)
      ok = false;
    else
      got += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok || got < 6) return false;
  *bits = (answer[0] == '1' ? TIOCM_DTR : 0) | (answer[2] == '1' ? TIOCM_RTS : 0);
  return true;
}

int failed() {
  errno = EIO;
  return -1;
}

// Sets each of DTR and RTS whose bit is in `mask` to its state in `bits`.
int set_lines(const char* socket_path, int mask, int bits) {
  int now = 0;
  if ((mask & TIOCM_DTR) &&
      !ask_board(socket_path, (bits & TIOCM_DTR) ? "DTR 1\n" : "DTR 0\n", &now))
    return failed();
  if ((mask & TIOCM_RTS) &&
      !ask_board(socket_path, (bits & TIOCM_RTS) ? "RTS 1\n" : "RTS 0\n", &now))
    return failed();
  return 0;
}

int bridged_ioctl(const char* socket_path, unsigned long request, void* argument) {
  int now = 0;
  switch (request) {
    case TIOCMGET:
      if (!ask_board(socket_path, "GET\n", &now)) return failed();
      *static_cast<int*>(argument) = now;
      return 0;
    case TIOCMSET:
      return set_lines(socket_path, TIOCM_DTR | TIOCM_RTS, *static_cast<int*>(argument));
    case TIOCMBIS:
      return set_lines(socket_path, *static_cast<int*>(argument), TIOCM_DTR | TIOCM_RTS);
    case TIOCMBIC:
      return set_lines(socket_path, *static_cast<int*>(argument), 0);
    case TIOCSBRK:
      return ask_board(socket_path, "BREAK 1\n", &now) ? 0 : failed();
    case TIOCCBRK:
      return ask_board(socket_path, "BREAK 0\n", &now) ? 0 : failed();
    default:
      return -2;  // not a line call
  }
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  char socket_path[256];
  if (bridged_socket(fd, socket_path, sizeof socket_path)) {
    const int result = bridged_ioctl(socket_path, request, argument);
    if (result != -2) return result;
  }
  static const auto system_ioctl = reinterpret_cast<IoctlCall>(dlsym(RTLD_NEXT, "ioctl"));
  return system_ioctl(fd, request, argument);
}

extern "C" int tcsendbreak(int fd, int duration) noexcept {
  char socket_path[256];
  if (!bridged_socket(fd, socket_path, sizeof socket_path)) {
    static const auto system_send_break =
        reinterpret_cast<SendBreakCall>(dlsym(RTLD_NEXT, "tcsendbreak"));
    return system_send_break(fd, duration);
  }
  int now = 0;
  if (!ask_board(socket_path, "BREAK 1\n", &now)) return failed();
  // As Linux: 0 is a quarter of a second, else that many tenths.
  usleep(duration <= 0 ? SEND_BREAK_US : static_cast<useconds_t>(duration) * 100000);
  return ask_board(socket_path, "BREAK 0\n", &now) ? 0 : failed();
}
