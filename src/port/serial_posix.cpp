// The serial port on POSIX systems: a terminal device opened for this program
// alone (TIOCEXCL and an advisory flock), set raw, and driven without blocking:
// poll() provides the read and write timeouts and watches self-pipes through
// which another thread cancels a waiting read or write.
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "port/cancellable_wait.h"
#include "port/posix_error.h"
#include "port/serial_port.h"
#include "port/termios_settings.h"

namespace qor {
namespace {

using Clock = std::chrono::steady_clock;

// While a drain waits, the output queue is looked at this often.
constexpr int DRAIN_POLL_MS = 10;

// A device without modem-control lines (a pseudo-terminal, many virtual
// ports) refuses the modem ioctls with one of these.
bool lacks_modem_lines(int error) { return error == ENOTTY || error == EINVAL; }

// Threads: one thread reads (read, in_waiting); another may write, change or
// query the lines and call cancel_read(). fd_ and the cancel pipe change only
// in open() and close(), which run while no other thread uses the port. The
// line states are the last ones requested and belong to the writing thread.
class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(std::string name, LineSettings settings)
      : name_(std::move(name)), settings_(settings) {}
  ~PosixSerialPort() override { close(); }

  const std::string& name() const override { return name_; }
  const LineSettings& settings() const override { return settings_; }
  bool is_open() const override { return fd_ >= 0; }

  void open() override {
    if (is_open()) return;
    const int fd = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw posix_error(fmt::format("opening {}", name_), errno);
    try {
      // A second program on this port would steal bytes from the replies.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        throw posix_error(fmt::format("locking {} for this program alone", name_), errno);
      }
      apply_line_settings(fd, name_, settings_);
      if (const int error = cancel_.open(); error != 0) {
        throw posix_error("creating the read cancel pipe", error);
      }
      if (const int error = write_cancel_.open(); error != 0) {
        throw posix_error("creating the write cancel pipe", error);
      }
      // Bytes left from before this program opened the port are stale.
      ::tcflush(fd, TCIFLUSH);
      // The system raised both lines as it opened the device; a held state
      // is set at once after it, before anything else is done.
      const bool dtr = settings_.dtr.value_or(true);
      set_modem_line(fd, TIOCM_DTR, dtr, dtr ? "raising DTR" : "lowering DTR");
      if (settings_.rts)
        set_modem_line(fd, TIOCM_RTS, *settings_.rts,
                       *settings_.rts ? "raising RTS" : "lowering RTS");
      else if (!settings_.rtscts)
        set_modem_line(fd, TIOCM_RTS, true, "raising RTS");
      if (::ioctl(fd, TIOCEXCL) != 0) {
        throw posix_error(fmt::format("reserving {} for this program alone", name_), errno);
      }
    } catch (...) {
      cancel_.close();
      write_cancel_.close();
      ::close(fd);
      throw;
    }
    fd_ = fd;
    dtr_ = settings_.dtr.value_or(true);
    rts_ = settings_.rts.value_or(true);
    break_ = false;
  }

  void close() override {
    if (!is_open()) return;
    if (break_) ::ioctl(fd_, TIOCCBRK);
    // The exclusive flag would outlive us on a pseudo-terminal whose other
    // side stays open, keeping everyone else out.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
    cancel_.close();
    write_cancel_.close();
  }

  // A pending cancel (from while no read was waiting, or one that raced with
  // the start of this read) makes this read return empty at once, and only
  // this one.
  Bytes read(std::size_t max) override {
    require_open("read failed");
    if (cancel_.take() || max == 0) return {};
    Bytes buffer(max);
    const auto deadline = Clock::now() + settings_.read_timeout;
    bool hung_up = false;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), max);
      if (n > 0) {
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
      }
      // A terminal reads end-of-file only after a hang-up (adapter pulled,
      // pseudo-terminal master closed).
      if (n == 0) throw posix_error("read failed", EIO);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) throw posix_error("read failed", errno);
      if (hung_up) throw posix_error("read failed", EIO);

      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return {};
      const DescriptorWait wait = wait_for_descriptor(fd_, POLLIN, cancel_, poll_milliseconds(left));
      if (wait.error != 0) throw posix_error("waiting for input failed", wait.error);
      if (wait.cancelled) return {};
      // The next read() returns what is left or says what went wrong.
      hung_up = wait.hung_up();
    }
  }

  std::size_t in_waiting() override {
    require_open("counting waiting bytes failed");
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) {
      throw posix_error("counting waiting bytes failed", errno);
    }
    return static_cast<std::size_t>(count);
  }

  // Waits while the driver's buffer is full, for as long as it keeps taking
  // bytes; the write timeout counts from the last byte it took.
  void write(std::span<const std::uint8_t> data) override {
    require_open("write failed");
    std::size_t done = 0;
    if (write_cancel_.take()) throw cancelled("write", done);
    auto last_progress = Clock::now();
    bool hung_up = false;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        last_progress = Clock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        throw posix_error("write failed", errno);
      }
      if (hung_up) throw posix_error("write failed", EIO);
      // The output buffer is full (flow control holds it, or the line is
      // slow): wait until the driver takes more.
      const int wait = wait_milliseconds(last_progress);
      if (wait == 0) throw stalled("write", done);
      const DescriptorWait waited = wait_for_descriptor(fd_, POLLOUT, write_cancel_, wait);
      if (waited.error != 0) throw posix_error("waiting to write failed", waited.error);
      if (waited.cancelled) throw cancelled("write", done);
      hung_up = waited.hung_up();
    }
  }

  // tcdrain() cannot be bounded or woken, so the output queue is watched
  // until it is empty; only then does tcdrain() wait for the last byte to
  // leave the UART, which takes a character's time.
  void flush() override {
    require_open("waiting for output to drain failed");
    if (write_cancel_.take()) throw cancelled("drain", 0);
    auto last_progress = Clock::now();
    int last_queued = -1;
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (lacks_modem_lines(errno)) break;
        throw posix_error("waiting for output to drain failed", errno);
      }
      if (queued <= 0) break;
      if (last_queued < 0 || queued < last_queued) last_progress = Clock::now();
      last_queued = queued;
      const int wait = wait_milliseconds(last_progress);
      if (wait == 0) throw stalled("drain", 0);
      pollfd fd{write_cancel_.read_fd(), POLLIN, 0};
      if (::poll(&fd, 1, std::min(wait, DRAIN_POLL_MS)) < 0 && errno != EINTR)
        throw posix_error("waiting for output to drain failed", errno);
      if (fd.revents != 0) {
        write_cancel_.take();
        throw cancelled("drain", 0);
      }
    }
    while (::tcdrain(fd_) != 0) {
      if (errno != EINTR) throw posix_error("waiting for output to drain failed", errno);
    }
  }

  void set_dtr(bool active) override {
    require_open("setting DTR failed");
    set_modem_line(fd_, TIOCM_DTR, active, "setting DTR");
    dtr_ = active;
  }

  void set_rts(bool active) override {
    require_open("setting RTS failed");
    set_modem_line(fd_, TIOCM_RTS, active, "setting RTS");
    rts_ = active;
  }

  void set_break(bool active) override {
    require_open("setting BREAK failed");
    if (::ioctl(fd_, active ? TIOCSBRK : TIOCCBRK) != 0 && !lacks_modem_lines(errno)) {
      throw posix_error("setting BREAK failed", errno);
    }
    break_ = active;
  }

  bool rts() const override { return rts_; }
  bool dtr() const override { return dtr_; }
  bool break_condition() const override { return break_; }

  bool carries_line_control() const override { return true; }
  std::optional<ModemStatus> modem_status() override {
    require_open("reading the modem lines failed");
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
      if (lacks_modem_lines(errno)) return std::nullopt;
      throw posix_error("reading the modem lines failed", errno);
    }
    return ModemStatus{.cts = (bits & TIOCM_CTS) != 0,
                       .dsr = (bits & TIOCM_DSR) != 0,
                       .ri = (bits & TIOCM_RI) != 0,
                       .cd = (bits & TIOCM_CD) != 0};
  }

  void set_baudrate(long baudrate) override {
    require_open("setting the baud rate failed");
    LineSettings changed = settings_;
    changed.baudrate = baudrate;
    apply_line_settings(fd_, name_, changed);
    settings_.baudrate = baudrate;  // the reader uses the read timeout meanwhile
  }

  void cancel_read() override { cancel_.cancel(); }
  void cancel_write() override { write_cancel_.cancel(); }

 private:
  void require_open(std::string_view what_failed) const {
    if (!is_open())
      throw posix_error(fmt::format("{} ({} is not open)", what_failed, name_), EBADF);
  }

  // What is left of the write timeout since the driver last took a byte, for
  // poll(): -1 without a timeout, 0 once it has passed.
  int wait_milliseconds(Clock::time_point last_progress) const {
    if (settings_.write_timeout <= std::chrono::milliseconds::zero()) return -1;
    return poll_milliseconds(last_progress + settings_.write_timeout - Clock::now());
  }

  PortError stalled(std::string_view what, std::size_t written) const {
    return PortError(fmt::format("{} stalled: the line took no data for {} ms", what,
                                 settings_.write_timeout.count()),
                     PortError::Kind::stalled, written);
  }

  static PortError cancelled(std::string_view what, std::size_t written) {
    return PortError(fmt::format("{} cancelled", what), PortError::Kind::cancelled, written);
  }

  static void set_modem_line(int fd, int line, bool active, std::string_view what) {
    if (::ioctl(fd, active ? TIOCMBIS : TIOCMBIC, &line) != 0 && !lacks_modem_lines(errno)) {
      throw posix_error(fmt::format("{} failed", what), errno);
    }
  }

  std::string name_;
  LineSettings settings_;
  int fd_ = -1;
  CancelPipe cancel_;
  CancelPipe write_cancel_;
  bool rts_ = false;
  bool dtr_ = false;
  bool break_ = false;
};

}  // namespace

std::unique_ptr<SerialPort> make_serial_port(std::string name, LineSettings settings) {
  return std::make_unique<PosixSerialPort>(std::move(name), settings);
}


}  // namespace qor
