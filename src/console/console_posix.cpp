// The console on POSIX systems: terminal attributes of standard input, keys
// read as UTF-8, and a wake-up pipe so that cancel() can end a wait for a key
// (injecting a byte into the terminal's input queue is refused by current
// kernels and would let anyone with the descriptor type commands).
//
// The attributes found at creation are restored at every end of the program:
// by the destructor, by an exit hook, and by a signal handler for the signals
// that end a program, which restores them and then lets the signal take its
// usual course (SIGPIPE among them). SIGTSTP restores them while the program
// is stopped and makes the console raw again when it continues. Only one
// console is active at a time; a newer one takes over.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "console/console.h"
#include "port/cancel_pipe.h"
#include "sys/env.h"
#include "text/encoding_utf8.h"

namespace qor {
namespace {

std::string posix_error(const std::string& context, int error) {
  return context + ": " + std::system_category().message(error);
}

// What the exit hook and the signal handler restore. Written only while no
// console is armed (armed is set last and cleared first).
struct SavedAttributes {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios attributes{};
};
SavedAttributes g_saved;

extern "C" void restore_at_exit() {
  if (g_saved.armed) tcsetattr(g_saved.fd, TCSAFLUSH, &g_saved.attributes);
}

// Async-signal-safe: tcsetattr, signal and raise only. TCSANOW rather than
// waiting for output to drain, which could hang a dying program.
extern "C" void restore_on_signal(int sig) {
  const int saved_errno = errno;
  if (g_saved.armed) tcsetattr(g_saved.fd, TCSANOW, &g_saved.attributes);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns, with the usual outcome
  errno = saved_errno;
}

// SIGTSTP (kill -TSTP; the suspend key is a byte for the board while the
// console is raw): the attributes found are restored while the program is
// stopped, and the ones in use come back when it continues (fg).
termios g_in_use{};

extern "C" void restore_while_stopped(int sig) {
  const int saved_errno = errno;
  const bool armed = g_saved.armed && tcgetattr(g_saved.fd, &g_in_use) == 0;
  if (armed) tcsetattr(g_saved.fd, TCSANOW, &g_saved.attributes);
  struct sigaction action {}, previous {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, &previous);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);  // the program stops here until SIGCONT
  sigaction(sig, &previous, nullptr);
  if (armed && g_saved.armed) tcsetattr(g_saved.fd, TCSANOW, &g_in_use);
  errno = saved_errno;
}

// The handlers stay for the rest of the program; with no console armed they
// only let the signal take its usual course. A signal the program ignores or
// handles itself is left alone.
void install_restoring_hooks() {
  std::atexit(restore_at_exit);
  // The run ignored it so that no upload is cut short; at the console the
  // terminal ends with its output's reader again.
  obey_broken_pipes();
  // SIGPIPE: standard output piped into a program that ended (`| head`).
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT, SIGPIPE, SIGTSTP}) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = sig == SIGTSTP ? restore_while_stopped : restore_on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

const void* g_owner = nullptr;  // the console whose attributes g_saved holds

class Console final : public ConsoleBase {
 public:
  Console() : fd_(STDIN_FILENO) {
    if (!isatty(fd_) || tcgetattr(fd_, &old_) != 0) throw NotATerminal();
    if (const int error = wake_.open(); error != 0)
      throw ConsoleError(posix_error("Creating the console wake-up", error));
    arm();
  }

  ~Console() override {
    if (raw_) tcsetattr(fd_, TCSAFLUSH, &old_);
    disarm();
  }

  void setup() override {
    termios raw{};
    if (tcgetattr(fd_, &raw) != 0) throw ConsoleError(posix_error("Reading the console mode", errno));
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    // Ctrl+S and Ctrl+Q go to the board instead of stopping the display.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &raw) != 0)
      throw ConsoleError(posix_error("Setting the console mode", errno));
    raw_ = true;
  }

  void cleanup() override {
    if (tcsetattr(fd_, TCSAFLUSH, &old_) != 0)
      throw ConsoleError(posix_error("Restoring the console mode", errno));
    raw_ = false;
  }

  std::optional<char32_t> getkey() override {
    // One byte per read, so nothing typed beyond the key is taken away from
    // a line the menu reads next.
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw ConsoleError(posix_error("Waiting for a key", errno));
      }
      if (fds[1].revents != 0) {
        wake_.take();
        return std::nullopt;
      }
      if (fds[0].revents == 0) continue;
      std::uint8_t byte = 0;
      const ssize_t n = read(fd_, &byte, 1);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw ConsoleError(posix_error("Reading a key", errno));
      }
      if (n == 0) throw ConsoleError("Reading a key: the console's input has ended");
      std::u32string key;
      try {
        key = decoder_.decode(std::span(&byte, 1));
      } catch (const EncodingError&) {
        throw ConsoleError("Reading a key: the keyboard sent invalid UTF-8");
      }
      if (key.empty()) continue;  // more bytes of the character to come
      return key[0] == 127 ? U'\b' : key[0];
    }
  }

  // As read_console_line(), but a cancel() ends the wait (LineCancelled).
  std::string read_line() override {
    std::string line;
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.read_fd(), POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw ConsoleError(posix_error("Reading a line", errno));
      }
      if (fds[1].revents != 0) {
        wake_.take();
        throw LineCancelled();
      }
      if (fds[0].revents == 0) continue;
      char c = 0;
      const ssize_t n = ::read(fd_, &c, 1);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw ConsoleError(posix_error("Reading a line", errno));
      }
      if (n == 0 || c == '\n') break;
      line += c;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
  }

  void cancel() override { wake_.cancel(); }

 private:
  void arm() {
    static std::once_flag hooks;
    std::call_once(hooks, install_restoring_hooks);
    g_saved.armed = 0;
    g_saved.fd = fd_;
    g_saved.attributes = old_;
    g_owner = this;
    g_saved.armed = 1;
  }

  void disarm() {
    if (g_owner != this) return;  // a newer console took over
    g_saved.armed = 0;
    g_owner = nullptr;
  }

  int fd_;
  termios old_{};
  CancelPipe wake_;
  bool raw_ = false;
  Utf8Decoder decoder_{true};
};

}  // namespace

std::unique_ptr<ConsoleBase> make_console() { return std::make_unique<Console>(); }

}  // namespace qor
