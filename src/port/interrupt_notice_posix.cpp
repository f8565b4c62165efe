// The notice written from a SIGINT handler: only write(), sigaction() and
// raise() there, all async-signal-safe.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "port/interrupt_notice.h"
#include "port/interrupt_watch.h"

namespace qor {

struct InterruptNotice::Platform {
  const InterruptNotice* notice = nullptr;
  struct sigaction before {};  // the action in place when the notice began
  Platform* outer = nullptr;   // the notice this one is nested in
};

namespace {

std::atomic<InterruptNotice::Platform*> g_innermost{nullptr};
// While an InterruptWatch lives: notices leave the signal alone.
std::atomic<bool> g_watched{false};
std::atomic<bool> g_watch_interrupted{false};

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_notice(const InterruptNotice& notice) {
  if (std::size_t columns = notice.columns()) {
    static constexpr char SPACES[] = "                                                  ";
    write_all("\r", 1);
    while (columns > 0) {
      const std::size_t n = std::min(columns, sizeof SPACES - 1);
      write_all(SPACES, n);
      columns -= n;
    }
    write_all("\r", 1);
  }
  write_all(notice.text().data(), notice.text().size());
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

extern "C" void on_watched_interrupt(int) { g_watch_interrupted.store(true); }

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
  struct sigaction action {};
  action.sa_handler = on_watched_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() {
  if (!platform_->active) return;
  ::sigaction(SIGINT, &platform_->before, nullptr);
  g_watched.store(false);
}

bool InterruptWatch::interrupted() const { return g_watch_interrupted.load(); }

InterruptNotice::InterruptNotice(std::string line)
    : text_(std::move(line) + "\n"), platform_(std::make_unique<Platform>()) {
  if (g_watched.load()) return;
  struct sigaction before {};
  if (::sigaction(SIGINT, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  platform_->notice = this;
  platform_->before = before;
  platform_->outer = g_innermost.load();
  g_innermost.store(platform_.get());
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

InterruptNotice::~InterruptNotice() {
  if (platform_->notice == nullptr) return;
  ::sigaction(SIGINT, &platform_->before, nullptr);
  g_innermost.store(platform_->outer);
}

}  // namespace qor
