// The notice and the last line written from a console control handler,
// which Windows runs on a thread of its own: the notice first, then the last
// line. Returning FALSE passes the event on to the handlers registered before
// (the console's restoring one, then the default that ends the process).
// What it writes is made by interrupt_handlers (interrupt_notice.cpp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>

#include "base/windows_include.h"
#include "sys/interrupt_handlers.h"
#include "sys/interrupt_watch.h"

namespace qor {

struct InterruptNotice::Platform {
  const InterruptNotice* notice = nullptr;
  Platform* outer = nullptr;
};

struct InterruptLastLine::Platform {
  const InterruptLastLine* line = nullptr;
  std::atomic<bool> written{false};
  std::atomic<bool> claimed{false};  // the run writes its own last line
};

namespace {

std::atomic<InterruptNotice::Platform*> g_innermost{nullptr};
std::atomic<InterruptLastLine::Platform*> g_last_line{nullptr};
std::atomic<bool> g_claimed_line{false};  // between claim() and the line's end

void write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 16));
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

void write_stderr(const char* data, std::size_t size) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), data, size);
}

void write_stdout(const char* data, std::size_t size) {
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), data, size);
}

BOOL WINAPI on_control(DWORD event) {
  // Closing the console window is the nearest to SIGHUP: the system ends the
  // program once the handlers return, or a few seconds on.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (interrupt_handlers::watched()) {
    // A closed window is noted as SIGTERM, Ctrl+C and Ctrl+Break as SIGINT.
    interrupt_handlers::note_watched_signal(event == CTRL_CLOSE_EVENT ? SIGTERM : SIGINT);
    // The boards stop while the handler waits: the system ends the program
    // as soon as it returns.
    if (event == CTRL_CLOSE_EVENT)
      while (interrupt_handlers::watched()) Sleep(10);
    return TRUE;
  }
  if (InterruptNotice::Platform* innermost = g_innermost.exchange(nullptr))
    interrupt_handlers::write_notice(*innermost->notice, write_stderr);
  // The run is writing its own last line: the event waits for it, as the
  // system ends the program once the handler returns.
  while (g_claimed_line.load()) Sleep(1);
  if (InterruptLastLine::Platform* last = g_last_line.exchange(nullptr)) {
    const auto since_start = std::chrono::steady_clock::now() - last->line->start();
    interrupt_handlers::write_last_line(
        *last->line, std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count(),
        write_stdout);
    last->written.store(true);
  }
  return FALSE;
}

void install_handler() {
  static const bool installed = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  (void)installed;
}

}  // namespace

struct InterruptWatch::Platform {};

InterruptWatch::InterruptWatch() : platform_(std::make_unique<Platform>()) {
  interrupt_handlers::forget_watched_signal();
  interrupt_handlers::set_watched(true);
  install_handler();
}

InterruptWatch::~InterruptWatch() { interrupt_handlers::set_watched(false); }

void end_by_signal(int) {}

InterruptLastLine::InterruptLastLine(std::string head, std::string tail,
                                     std::chrono::steady_clock::time_point start)
    : head_(std::move(head)),
      tail_(std::move(tail)),
      start_(start),
      platform_(std::make_unique<Platform>()) {
  platform_->line = this;
  g_last_line.store(platform_.get());
  install_handler();
}

bool InterruptLastLine::claim() {
  if (g_last_line.exchange(nullptr) != nullptr) {
    platform_->claimed.store(true);
    g_claimed_line.store(true);
    return true;
  }
  // The handler's thread took the line: it writes it, and the program ends.
  while (!platform_->written.load()) Sleep(1);
  return false;
}

InterruptLastLine::~InterruptLastLine() {
  // The handler's thread took the line: it reads it until done.
  if (g_last_line.exchange(nullptr) == nullptr && !platform_->claimed.load())
    while (!platform_->written.load()) Sleep(1);
  g_claimed_line.store(false);
}

InterruptNotice::InterruptNotice(std::string line)
    : text_(std::move(line) + "\n"), platform_(std::make_unique<Platform>()) {
  if (interrupt_handlers::watched()) return;
  platform_->notice = this;
  platform_->outer = g_innermost.load();
  g_innermost.store(platform_.get());
  install_handler();
}

InterruptNotice::~InterruptNotice() {
  InterruptNotice::Platform* expected = platform_.get();
  g_innermost.compare_exchange_strong(expected, platform_->outer);
}

}  // namespace qor
