// The progress line of an upload: while the data bytes go out, one line on
// standard error shows the bytes sent of the total, the percentage and the
// rate, redrawn in place at most once per interval and erased at the end.
// Uploads shorter than one interval show nothing.
//
// Bytes handed to the port are not yet on the line: a port may buffer
// seconds of a slow line. Given the line's rate, the count shown never runs
// ahead of what the line can have carried since the upload began.
//
// The line is drawn with carriage returns only (no terminal escapes), and
// the cursor is left at its start, so text written over it by someone who
// did not hide() it first replaces it rather than trailing after it.
//
// Whether anything is shown is decided by the ProgressDisplay given: no
// stream and no status line, no line. Given a status line (a board's line in
// a run on several boards, base/status_line.h), the text goes there and the
// status line draws it. The time comes from the run's environment.
#pragma once

#include <chrono>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "base/output.h"
#include "base/status_line.h"
#include "sys/env.h"
#include "sys/interrupt_notice.h"

namespace qor {

struct ProgressDisplay {
  std::ostream* stream = nullptr;  // nullptr: nothing is shown, but on `line`
  StatusLine* line = nullptr;      // shows the text instead of `stream`
  std::chrono::milliseconds interval{200};
  // Told the width of the line on screen, so that an interrupt blanks it
  // before saying what was cut.
  InterruptNotice* interrupt = nullptr;
  // Given an Output that takes events (--json): a `progress` event at most
  // every EVENT_INTERVAL, and one when the last byte is counted.
  Output* events = nullptr;
};

inline constexpr std::chrono::milliseconds EVENT_INTERVAL{100};

// What an interrupt in the middle of an upload's data leaves on screen.
inline constexpr const char* UPLOAD_INTERRUPTED =
    "Upload interrupted: the program on the board is incomplete";

// The display for this run: the environment's status line when it has one;
// else standard error when it is a terminal, except when the token echo of
// -vv goes to a terminal as well, where each redraw would wipe the echoed
// tokens.
ProgressDisplay progress_display(bool stderr_is_terminal, bool stdout_is_terminal, int verbose,
                                 std::ostream& err);
ProgressDisplay progress_display(Env& env, int verbose);

// "12288/61440 bytes  20%  11520 bytes/s"
std::string progress_text(std::size_t sent, std::size_t total, std::chrono::nanoseconds elapsed);

class Progress {
 public:
  // line_bytes_per_second 0: the count is not capped.
  Progress(ProgressDisplay display, Env& env, std::size_t total, double line_bytes_per_second = 0);
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Counts bytes sent; draws the line when its time has come.
  void advance(std::size_t bytes = 1);
  // Draws the line when its time has come, while waiting for the line.
  void refresh() { advance(0); }
  // Erases the line before other output; the next advance() shows it again.
  void hide();
  // Erases the line for good.
  void finish();

  // The bytes counted; a step tried again counts its bytes again from
  // where it began.
  std::size_t sent() const { return sent_; }
  void rewind_to(std::size_t sent) { sent_ = std::min(sent, sent_); }

 private:
  void draw(Env::Clock::time_point now);
  bool displayed() const { return display_.stream || display_.line; }
  bool emits() const { return display_.events && display_.events->wants_events(); }
  void emit(Env::Clock::time_point now);
  std::size_t on_line(Env::Clock::time_point now) const;

  ProgressDisplay display_;
  Env& env_;
  std::size_t total_;
  double line_rate_;
  std::size_t sent_ = 0;
  Env::Clock::time_point start_;
  Env::Clock::time_point last_draw_;
  std::size_t width_ = 0;  // of the line on screen; 0 when none is shown
  bool finished_ = false;
  std::optional<Env::Clock::time_point> last_event_;
  std::size_t last_event_sent_ = 0;
};

}  // namespace qor
