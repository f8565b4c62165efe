#include "upload/progress.h"

#include <fmt/format.h>

#include <algorithm>

namespace qor {

ProgressDisplay progress_display(bool stderr_is_terminal, bool stdout_is_terminal, int verbose,
                                 std::ostream& err) {
  ProgressDisplay display;
  if (stderr_is_terminal && !(verbose > 1 && stdout_is_terminal)) display.stream = &err;
  return display;
}

ProgressDisplay progress_display(Env& env, int verbose) {
  if (StatusLine* line = env.status_line()) {
    ProgressDisplay display;
    display.line = line;
    return display;
  }
  return progress_display(env.is_terminal(StdStream::error), env.is_terminal(StdStream::output),
                          verbose, env.err());
}

std::string progress_text(std::size_t sent, std::size_t total, std::chrono::nanoseconds elapsed) {
  std::size_t percent = total == 0 ? 100 : sent * 100 / total;
  double seconds = std::chrono::duration<double>(elapsed).count();
  auto rate =
      seconds > 0 ? static_cast<unsigned long long>(static_cast<double>(sent) / seconds) : 0ULL;
  return fmt::format("{}/{} bytes  {}%  {} bytes/s", sent, total, percent, rate);
}

Progress::Progress(ProgressDisplay display, Env& env, std::size_t total,
                   double line_bytes_per_second)
    : display_(display), env_(env), total_(total), line_rate_(line_bytes_per_second) {
  if (displayed() || emits()) start_ = last_draw_ = env_.now();
}

void Progress::advance(std::size_t bytes) {
  sent_ += bytes;
  if (finished_) return;
  if (emits()) {
    const auto now = env_.now();
    if (!last_event_ || now - *last_event_ >= EVENT_INTERVAL) emit(now);
  }
  if (!displayed()) return;
  auto now = env_.now();
  if (now - start_ < display_.interval) return;
  if (width_ == 0 || now - last_draw_ >= display_.interval) draw(now);
}

// What the line can have carried by now, at most what was handed over.
std::size_t Progress::on_line(Env::Clock::time_point now) const {
  std::size_t shown = sent_;
  if (line_rate_ > 0) {
    double carried = std::chrono::duration<double>(now - start_).count() * line_rate_;
    if (carried < static_cast<double>(shown)) shown = static_cast<std::size_t>(carried);
  }
  return shown;
}

void Progress::emit(Env::Clock::time_point now) {
  last_event_ = now;
  last_event_sent_ = on_line(now);
  display_.events->event(RunEvent{events::progress::name}
                             .add(events::progress::done, last_event_sent_)
                             .add(events::progress::total, total_));
}

void Progress::draw(Env::Clock::time_point now) {
  const std::size_t shown = on_line(now);
  std::string text = progress_text(shown, total_, now - start_);
  if (display_.line) {
    display_.line->show(text);
    width_ = text.size();
    last_draw_ = now;
    return;
  }
  std::size_t pad = width_ > text.size() ? width_ - text.size() : 0;
  // An interrupt may come while the line is being written, or right after:
  // the notice is told the widest the line can be on screen before a byte
  // of it goes out, and the width it has once it is all out only after.
  if (display_.interrupt) display_.interrupt->blank_first(std::max(width_, text.size()));
  // One write for the whole line: an interrupt finds either all of it on
  // screen or none of it.
  *display_.stream << ('\r' + text + std::string(pad, ' ') + '\r') << std::flush;
  width_ = text.size();
  if (display_.interrupt) display_.interrupt->blank_first(width_);
  last_draw_ = now;
}

void Progress::hide() {
  if (!displayed() || width_ == 0) return;
  if (display_.line) {
    display_.line->hide();
    width_ = 0;
    return;
  }
  *display_.stream << ('\r' + std::string(width_, ' ') + '\r') << std::flush;
  width_ = 0;
  if (display_.interrupt) display_.interrupt->blank_first(0);
}

void Progress::finish() {
  if (finished_) return;
  hide();
  // The last event says the whole upload went out, once it has.
  if (emits() && sent_ == total_ && total_ > 0 && last_event_sent_ != total_) {
    last_event_sent_ = total_;
    display_.events->event(RunEvent{events::progress::name}
                               .add(events::progress::done, total_)
                               .add(events::progress::total, total_));
  }
  finished_ = true;
}

}  // namespace qor
