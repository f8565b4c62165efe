// The half of the notices, the last line and the watch that is the same on
// every platform (sys/interrupt_handlers.h).
#include <algorithm>
#include <atomic>

#include "sys/interrupt_handlers.h"
#include "sys/interrupt_watch.h"

namespace qor {

namespace {

// While an InterruptWatch lives: notices leave the signal alone.
std::atomic<bool> g_watched{false};
std::atomic<int> g_watch_signal{0};  // the first ending signal noted, or 0

}  // namespace

namespace interrupt_handlers {

void write_notice(const InterruptNotice& notice, Write write) {
  if (std::size_t columns = notice.columns()) {
    static constexpr char SPACES[] = "                                                  ";
    write("\r", 1);
    while (columns > 0) {
      const std::size_t n = std::min(columns, sizeof SPACES - 1);
      write(SPACES, n);
      columns -= n;
    }
    write("\r", 1);
  }
  write(notice.text().data(), notice.text().size());
}

// The line goes out in one write, so that no other writer's bytes land
// inside it.
void write_last_line(const InterruptLastLine& line, std::int64_t elapsed_ms, Write write) {
  std::int64_t ms = std::max<std::int64_t>(elapsed_ms, 0);
  char digits[32];
  char* first = digits + sizeof digits;
  for (int place = 0; place < 4 || ms > 0; ++place, ms /= 10) {
    if (place == 3) *--first = '.';
    *--first = static_cast<char>('0' + ms % 10);
  }
  const std::size_t digit_count = static_cast<std::size_t>(digits + sizeof digits - first);
  const std::size_t size = 1 + line.head().size() + digit_count + line.tail().size();
  char text[1024];
  if (size > sizeof text) {  // longer than any the run gives: piece by piece
    if (line.is_line_open()) write("\n", 1);
    write(line.head().data(), line.head().size());
    write(first, digit_count);
    write(line.tail().data(), line.tail().size());
    return;
  }
  char* end = text;
  if (line.is_line_open()) *end++ = '\n';
  end = std::copy(line.head().begin(), line.head().end(), end);
  end = std::copy(first, first + digit_count, end);
  end = std::copy(line.tail().begin(), line.tail().end(), end);
  write(text, static_cast<std::size_t>(end - text));
}

bool watched() { return g_watched.load(); }

void set_watched(bool on) { g_watched.store(on); }

void forget_watched_signal() { g_watch_signal.store(0); }

void note_watched_signal(int signal_number) {
  int none = 0;
  g_watch_signal.compare_exchange_strong(none, signal_number);
}

}  // namespace interrupt_handlers

bool InterruptWatch::interrupted() const { return g_watch_signal.load() != 0; }

int InterruptWatch::signal() const { return g_watch_signal.load(); }

}  // namespace qor
