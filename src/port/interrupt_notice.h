// A last word to the user when Ctrl+C ends the program in the middle of
// something that leaves a mess (an upload half done). While an
// InterruptNotice lives, an interrupt (SIGINT; Ctrl+C and Ctrl+Break on
// Windows) first blanks the columns a redrawn status line occupies on
// standard error, writes the notice's line there, and then lets the
// interrupt go on as it would have without the notice: the handler in place
// before runs, by default ending the program by the signal, so a shell or
// script sees an interrupted program.
//
// An interrupt ignored when the notice begins stays ignored, and says
// nothing. Notices nest: each one restores what was in place before it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace qor {

class InterruptNotice {
 public:
  explicit InterruptNotice(std::string line);
  ~InterruptNotice();
  InterruptNotice(const InterruptNotice&) = delete;
  InterruptNotice& operator=(const InterruptNotice&) = delete;

  // The width of the status line now on screen (0: none), blanked before
  // the notice is written. The cursor is at its start.
  void blank_first(std::size_t columns) { columns_.store(columns); }

  // For the platform's handler: what to write on an interrupt.
  const std::string& text() const { return text_; }
  std::size_t columns() const { return columns_.load(); }
  struct Platform;  // the handler's own record of the notice

 private:
  std::string text_;  // the line and its newline
  std::atomic<std::size_t> columns_{0};
  std::unique_ptr<Platform> platform_;
};

}  // namespace qor
