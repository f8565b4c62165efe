// The notice written from a console control handler, which Windows runs on a
// thread of its own. Returning FALSE passes the event on to the handlers
// registered before (the console's restoring one, then the default that ends
// the process).
#include <algorithm>

#include "port/interrupt_notice.h"
#include "port/interrupt_watch.h"
#include "port/windows_include.h"

namespace qor {

struct InterruptNotice::Platform {
  const InterruptNotice* notice = nullptr;
  Platform* outer = nullptr;
};

namespace {

std::atomic<InterruptNotice::Platform*> g_innermost{nullptr};
// While an InterruptWatch lives: notices leave the event alone.
std::atomic<bool> g_watched{false};
std::atomic<bool> g_watch_interrupted{false};

void write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 16));
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (g_watched.load()) {
    g_watch_interrupted.store(true);
    return TRUE;
  }
  InterruptNotice::Platform* innermost = g_innermost.exchange(nullptr);
  if (innermost == nullptr) return FALSE;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (std::size_t columns = innermost->notice->columns()) {
    std::string blank = "\r" + std::string(columns, ' ') + "\r";
    write_all(err, blank.data(), blank.size());
  }
  const std::string& text = innermost->notice->text();
  write_all(err, text.data(), text.size());
  return FALSE;
}

}  // namespace

struct InterruptWatch::Platform {};

InterruptWatch::InterruptWatch() : platform_(std::make_unique<Platform>()) {
  g_watch_interrupted.store(false);
  g_watched.store(true);
  static const bool installed = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  (void)installed;
}

InterruptWatch::~InterruptWatch() { g_watched.store(false); }

bool InterruptWatch::interrupted() const { return g_watch_interrupted.load(); }

InterruptNotice::InterruptNotice(std::string line)
    : text_(std::move(line) + "\n"), platform_(std::make_unique<Platform>()) {
  if (g_watched.load()) return;
  platform_->notice = this;
  platform_->outer = g_innermost.load();
  g_innermost.store(platform_.get());
  static const bool installed = SetConsoleCtrlHandler(on_control, TRUE) != 0;
  (void)installed;
}

InterruptNotice::~InterruptNotice() {
  InterruptNotice::Platform* expected = platform_.get();
  g_innermost.compare_exchange_strong(expected, platform_->outer);
}

}  // namespace qor
