#include <fmt/format.h>
#include <termios.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <utility>

#include "port/custom_baud.h"
#include "port/posix_error.h"
#include "port/termios_settings.h"

namespace qor {
namespace {

// The faster rates are compiled in as a group wherever B460800 is a macro; elsewhere they take the
// custom-rate path.
constexpr std::pair<long, speed_t> STANDARD_BAUDRATES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},
#if defined(B460800)
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
};

// Only an exact match counts: 115200 gives B115200, while 250000 gives nothing and leads the
// caller to set_custom_baud().
std::optional<speed_t> standard_speed(long baudrate) {
  for (const auto& [rate, code] : STANDARD_BAUDRATES) {
    if (rate == baudrate) return code;
  }
  return std::nullopt;
}

tcflag_t character_size(const std::string& name, int bytesize) {
  switch (bytesize) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    case 8:
      return CS8;
  }
  throw posix_error(fmt::format("setting {} data bits on {}", bytesize, name), EINVAL);
}

// Letters are case-sensitive. Even parity is PARENB alone, since PARODD turns the enabled parity
// odd.
tcflag_t parity_flags(const std::string& name, char parity) {
  switch (parity) {
    case 'N':
      return 0;
    case 'E':
      return PARENB;
    case 'O':
      return PARENB | PARODD;
  }
  throw posix_error(fmt::format("setting parity '{}' on {}", parity, name), EINVAL);
}

tcflag_t stop_bit_flags(const std::string& name, int stopbits) {
  if (stopbits == 1) return 0;
  if (stopbits == 2) return CSTOPB;
  throw posix_error(fmt::format("setting {} stop bits on {}", stopbits, name), EINVAL);
}

// Clears every translation, special character and local processing: what the
// program writes is what goes on the wire, and what arrives is what it reads.
void make_raw(termios& tio) {
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
#if defined(IUCLC)
  tio.c_iflag &= ~static_cast<tcflag_t>(IUCLC);
#endif
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONOCR | ONLRET);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  // The framing bits must be zero here because the caller only ORs new ones in: 'N' and one stop
  // bit add 0, and leftover CSIZE bits would mix with the new size.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#if defined(CMSPAR)
  tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
  tio.c_cflag |= CLOCAL | CREAD;
  // The port is non-blocking and waits with poll(). VMIN 1 makes an empty
  // read() fail with EAGAIN, so that end-of-file keeps meaning a hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
}

}  // namespace

void apply_line_settings(int fd, const std::string& name, const LineSettings& settings) {
  if (settings.baudrate <= 0) {
    throw posix_error(fmt::format("setting baud rate {} on {}", settings.baudrate, name), EINVAL);
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    throw posix_error(fmt::format("reading the line settings of {}", name), errno);
  }
  make_raw(tio);
  tio.c_cflag |= character_size(name, settings.bytesize) | parity_flags(name, settings.parity) |
                 stop_bit_flags(name, settings.stopbits);
  if (settings.rtscts) tio.c_cflag |= CRTSCTS;
  if (settings.xonxoff) tio.c_iflag |= IXON | IXOFF;
  // A line state that is held is left as it is at close: no hang-up then.
  if (settings.dtr || settings.rts) tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);

  // A rate without a constant is set afterwards; until then the line keeps a
  // standard placeholder speed.
  const std::optional<speed_t> speed = standard_speed(settings.baudrate);
  const speed_t termios_speed = speed.value_or(B38400);
  if (::cfsetispeed(&tio, termios_speed) != 0 || ::cfsetospeed(&tio, termios_speed) != 0) {
    throw posix_error(fmt::format("setting baud rate {} on {}", settings.baudrate, name), errno);
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    throw posix_error(fmt::format("setting the line settings of {}", name), errno);
  }
  if (!speed) {
    if (const int error = set_custom_baud(fd, settings.baudrate); error != 0) {
      throw posix_error(fmt::format("setting baud rate {} on {}", settings.baudrate, name), error);
    }
  }
}

}  // namespace qor
