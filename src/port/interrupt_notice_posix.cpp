// The notice and the last line written from a SIGINT handler: only write(),
// clock_gettime(), sigaction() and raise() there, all async-signal-safe.
#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "port/interrupt_last_line.h"
#include "port/interrupt_notice.h"
#include "port/interrupt_watch.h"

namespace qor {

struct InterruptNotice::Platform {
  const InterruptNotice* notice = nullptr;
  struct sigaction before {};  // the action in place when the notice began
  Platform* outer = nullptr;   // the notice this one is nested in
};

struct InterruptLastLine::Platform {
  const InterruptLastLine* line = nullptr;
  struct sigaction before {};  // the action in place when the line began
  std::int64_t start_ns = 0;   // the line's start on CLOCK_MONOTONIC
  std::atomic<bool> written{false};
};

namespace {

std::atomic<InterruptNotice::Platform*> g_innermost{nullptr};
std::atomic<InterruptLastLine::Platform*> g_last_line{nullptr};
// While an InterruptWatch lives: notices leave the signal alone.
std::atomic<bool> g_watched{false};
std::atomic<bool> g_watch_interrupted{false};

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_notice(const InterruptNotice& notice) {
  if (std::size_t columns = notice.columns()) {
    static constexpr char SPACES[] = "                                                  ";
    write_all(STDERR_FILENO, "\r", 1);
    while (columns > 0) {
      const std::size_t n = std::min(columns, sizeof SPACES - 1);
      write_all(STDERR_FILENO, SPACES, n);
      columns -= n;
    }
    write_all(STDERR_FILENO, "\r", 1);
  }
  write_all(STDERR_FILENO, notice.text().data(), notice.text().size());
}

extern "C" void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (InterruptNotice::Platform* innermost = g_innermost.load()) {
    write_notice(*innermost->notice);
    // The interrupt goes on as it would have without the notice: it is
    // blocked while this handler runs and arrives once it returns.
    g_innermost.store(innermost->outer);
    ::sigaction(signal_number, &innermost->before, nullptr);
    ::raise(signal_number);
  }
  errno = saved_errno;
}

std::int64_t monotonic_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void write_last_line(const InterruptLastLine::Platform& platform) {
  const InterruptLastLine& line = *platform.line;
  if (line.is_line_open()) write_all(STDOUT_FILENO, "\n", 1);
  write_all(STDOUT_FILENO, line.head().data(), line.head().size());
  std::int64_t ms = std::max<std::int64_t>(monotonic_ns() - platform.start_ns, 0) / 1'000'000;
  char digits[32];
  char* first = digits + sizeof digits;
  for (int place = 0; place < 4 || ms > 0; ++place, ms /= 10) {
    if (place == 3) *--first = '.';
    *--first = static_cast<char>('0' + ms % 10);
  }
  write_all(STDOUT_FILENO, first, static_cast<std::size_t>(digits + sizeof digits - first));
  write_all(STDOUT_FILENO, line.tail().data(), line.tail().size());
}

extern "C" void on_last_line_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (InterruptLastLine::Platform* platform = g_last_line.exchange(nullptr)) {
    write_last_line(*platform);
    ::sigaction(signal_number, &platform->before, nullptr);
    platform->written.store(true);
    ::raise(signal_number);  // arrives once this handler returns, as for a notice
  }
  errno = saved_errno;
}

extern "C" void on_watched_interrupt(int) { g_watch_interrupted.store(true); }

// SIGINT goes to `handler` from now on; a read or write it interrupts goes on.
void handle_interrupts_with(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

struct InterruptWatch::Platform {
  bool active = false;
  struct sigaction before {};
};

InterruptWatch::InterruptWatch() : platform_(std::make_unique<Platform>()) {
  g_watch_interrupted.store(false);
  if (::sigaction(SIGINT, nullptr, &platform_->before) != 0 ||
      platform_->before.sa_handler == SIG_IGN)
    return;
  platform_->active = true;
  g_watched.store(true);
  handle_interrupts_with(on_watched_interrupt);
}

InterruptWatch::~InterruptWatch() {
  if (!platform_->active) return;
  ::sigaction(SIGINT, &platform_->before, nullptr);
  g_watched.store(false);
}

bool InterruptWatch::interrupted() const { return g_watch_interrupted.load(); }

InterruptLastLine::InterruptLastLine(std::string head, std::string tail,
                                     std::chrono::steady_clock::time_point start)
    : head_(std::move(head)),
      tail_(std::move(tail)),
      start_(start),
      platform_(std::make_unique<Platform>()) {
  struct sigaction before {};
  if (::sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  // libstdc++'s steady_clock is CLOCK_MONOTONIC itself; measuring the start
  // against both keeps the two in step where a library's clock is another.
  const auto since_start = std::chrono::steady_clock::now() - start;
  platform_->start_ns =
      monotonic_ns() - std::chrono::duration_cast<std::chrono::nanoseconds>(since_start).count();
  platform_->line = this;
  platform_->before = before;
  g_last_line.store(platform_.get());
  handle_interrupts_with(on_last_line_interrupt);
}

InterruptLastLine::~InterruptLastLine() {
  if (platform_->line == nullptr) return;
  ::sigaction(SIGINT, &platform_->before, nullptr);
  // A handler running on another thread took the line: it reads it until done.
  if (g_last_line.exchange(nullptr) == nullptr)
    while (!platform_->written.load()) std::this_thread::yield();
}

InterruptNotice::InterruptNotice(std::string line)
    : text_(std::move(line) + "\n"), platform_(std::make_unique<Platform>()) {
  if (g_watched.load()) return;
  struct sigaction before {};
  if (::sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  platform_->notice = this;
  platform_->before = before;
  platform_->outer = g_innermost.load();
  g_innermost.store(platform_.get());
  handle_interrupts_with(on_interrupt);
}

InterruptNotice::~InterruptNotice() {
  if (platform_->notice == nullptr) return;
  ::sigaction(SIGINT, &platform_->before, nullptr);
  g_innermost.store(platform_->outer);
}

}  // namespace qor
