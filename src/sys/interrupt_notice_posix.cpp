// The notice and the last line written from the handler of SIGINT, SIGTERM
// and SIGHUP, the signals that ask a run to end: only write(),
// clock_gettime(), sigaction() and raise() there, all async-signal-safe.
// What they write is made by interrupt_handlers (interrupt_notice.cpp).
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "sys/interrupt_handlers.h"
#include "sys/interrupt_watch.h"

namespace qor {

namespace {

// What Ctrl+C, timeout(1), a cancelled CI job and a closed terminal send.
constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t SIGNAL_COUNT = std::size(ENDING_SIGNALS);

// The handling of each ending signal in place when a notice, the last line or
// a watch began, to be put back; a signal ignored then is left alone.
struct Handling {
  struct sigaction before[SIGNAL_COUNT] = {};
  bool installed[SIGNAL_COUNT] = {};

  // Reads what is in place; false when every signal is ignored.
  bool take() {
    bool any = false;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
      installed[i] = ::sigaction(ENDING_SIGNALS[i], nullptr, &before[i]) == 0 &&
                     before[i].sa_handler != SIG_IGN;
      any = any || installed[i];
    }
    return any;
  }

  // The signals taken go to `handler` from now on; a read or write they
  // interrupt goes on.
  void install(void (*handler)(int)) const {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
      if (installed[i]) ::sigaction(ENDING_SIGNALS[i], &action, nullptr);
  }

  void restore() const {
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
      if (installed[i]) ::sigaction(ENDING_SIGNALS[i], &before[i], nullptr);
  }
};

}  // namespace

struct InterruptNotice::Platform {
  const InterruptNotice* notice = nullptr;
  Handling handling;          // what was in place when the notice began
  Platform* outer = nullptr;  // the notice this one is nested in
};

struct InterruptLastLine::Platform {
  const InterruptLastLine* line = nullptr;
  Handling handling;          // what was in place when the line began
  std::int64_t start_ns = 0;  // the line's start on CLOCK_MONOTONIC
  std::atomic<bool> written{false};
  bool claimed = false;  // the run writes its own last line
};

namespace {

std::atomic<InterruptNotice::Platform*> g_innermost{nullptr};
std::atomic<InterruptLastLine::Platform*> g_last_line{nullptr};
// A signal that came once the run had claimed its last line: it ends the
// program once that line is out.
std::atomic<int> g_deferred_signal{0};

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_stderr(const char* data, std::size_t size) { write_all(STDERR_FILENO, data, size); }

void write_stdout(const char* data, std::size_t size) { write_all(STDOUT_FILENO, data, size); }

extern "C" void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (InterruptNotice::Platform* innermost = g_innermost.load()) {
    interrupt_handlers::write_notice(*innermost->notice, write_stderr);
    // The interrupt goes on as it would have without the notice: it is
    // blocked while this handler runs and arrives once it returns.
    g_innermost.store(innermost->outer);
    innermost->handling.restore();
    ::raise(signal_number);
  }
  errno = saved_errno;
}

std::int64_t monotonic_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

extern "C" void on_last_line_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (InterruptLastLine::Platform* platform = g_last_line.exchange(nullptr)) {
    interrupt_handlers::write_last_line(
        *platform->line, (monotonic_ns() - platform->start_ns) / 1'000'000, write_stdout);
    platform->handling.restore();
    platform->written.store(true);
    ::raise(signal_number);  // arrives once this handler returns, as for a notice
  } else {
    // The run is writing its own last line: the signal waits for it.
    int none = 0;
    g_deferred_signal.compare_exchange_strong(none, signal_number);
  }
  errno = saved_errno;
}

extern "C" void on_watched_interrupt(int signal_number) {
  interrupt_handlers::note_watched_signal(signal_number);
}

}  // namespace

struct InterruptWatch::Platform {
  bool active = false;
  Handling handling;
};

InterruptWatch::InterruptWatch() : platform_(std::make_unique<Platform>()) {
  interrupt_handlers::forget_watched_signal();
  if (!platform_->handling.take()) return;
  platform_->active = true;
  interrupt_handlers::set_watched(true);
  platform_->handling.install(on_watched_interrupt);
}

InterruptWatch::~InterruptWatch() {
  if (!platform_->active) return;
  platform_->handling.restore();
  interrupt_handlers::set_watched(false);
}

void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
}

InterruptLastLine::InterruptLastLine(std::string head, std::string tail,
                                     std::chrono::steady_clock::time_point start)
    : head_(std::move(head)),
      tail_(std::move(tail)),
      start_(start),
      platform_(std::make_unique<Platform>()) {
  Handling handling;
  if (!handling.take()) return;
  // libstdc++'s steady_clock is CLOCK_MONOTONIC itself; measuring the start
  // against both keeps the two in step where a library's clock is another.
  const auto since_start = std::chrono::steady_clock::now() - start;
  platform_->start_ns =
      monotonic_ns() - std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count();
  platform_->line = this;
  platform_->handling = handling;
  g_deferred_signal.store(0);
  g_last_line.store(platform_.get());
  handling.install(on_last_line_interrupt);
}

bool InterruptLastLine::claim() {
  if (platform_->line == nullptr) return true;
  if (g_last_line.exchange(nullptr) != nullptr) {
    platform_->claimed = true;
    return true;
  }
  // A handler took the line: it writes it, and the program ends.
  while (!platform_->written.load()) std::this_thread::yield();
  return false;
}

InterruptLastLine::~InterruptLastLine() {
  if (platform_->line == nullptr) return;
  // From here on a signal waits rather than writes; a handler running on
  // another thread that took the line reads it until done.
  if (g_last_line.exchange(nullptr) == nullptr && !platform_->claimed)
    while (!platform_->written.load()) std::this_thread::yield();
  platform_->handling.restore();
  if (const int deferred = g_deferred_signal.exchange(0)) ::raise(deferred);
}

InterruptNotice::InterruptNotice(std::string line)
    : text_(std::move(line) + "\n"), platform_(std::make_unique<Platform>()) {
  if (interrupt_handlers::watched()) return;
  Handling handling;
  if (!handling.take()) return;
  platform_->notice = this;
  platform_->handling = handling;
  platform_->outer = g_innermost.load();
  g_innermost.store(platform_.get());
  handling.install(on_interrupt);
}

InterruptNotice::~InterruptNotice() {
  if (platform_->notice == nullptr) return;
  platform_->handling.restore();
  g_innermost.store(platform_->outer);
}

}  // namespace qor
