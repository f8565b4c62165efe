#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "sim/board_pty.h"

namespace qor::sim {
namespace {

[[noreturn]] void posix_error(const std::string& context, int error) {
  throw std::system_error(error, std::generic_category(), context);
}

speed_t speed_constant(long baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 921600:
      return B921600;
    default:
      return B115200;  // a pseudo-terminal has no real speed
  }
}

}  // namespace

BoardPty::BoardPty(long baud) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) posix_error("cannot open a pseudo-terminal", errno);
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(master_);
    posix_error("cannot unlock the pseudo-terminal", error);
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) {
    int error = errno;
    ::close(master_);
    posix_error("cannot name the pseudo-terminal", error);
  }
  path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    int error = errno;
    ::close(master_);
    posix_error("cannot open " + path_, error);
  }
  termios tio{};
  if (tcgetattr(slave_, &tio) == 0) {
    cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&tio, speed_constant(baud));
    tcsetattr(slave_, TCSANOW, &tio);
  }
}

BoardPty::~BoardPty() { hang_up(); }

void BoardPty::line_closed() {
  if (slave_ < 0) return;
  // Bytes written to the master queue up as the slave's input, so this flush drops the answers
  // nobody read.
  tcflush(slave_, TCIFLUSH);
  ioctl(slave_, TIOCNXCL);
}

bool BoardPty::holds_unread() const {
  if (slave_ < 0) return false;
  // Counting waits for a read under way on the slave, which lets more in
  // from the buffer in front of the line discipline only as it ends; an
  // empty slave's poll waits for that move, so what it brought in shows.
  int queued = 0;
  if (::ioctl(slave_, TIOCINQ, &queued) == 0 && queued > 0) return true;
  pollfd ready{slave_, POLLIN, 0};
  if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) return true;
  return ::ioctl(slave_, TIOCINQ, &queued) == 0 && queued > 0;
}

void BoardPty::hang_up() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // With both at -1 a second call closes nothing, as when the destructor follows an explicit
  // hang_up.
  slave_ = master_ = -1;
}

}  // namespace qor::sim
