// A last word to the user when Ctrl+C ends the program in the middle of
// something that leaves a mess (an upload half done). While an
// InterruptNotice lives, an interrupt or a request to end (SIGINT, SIGTERM,
// SIGHUP; Ctrl+C, Ctrl+Break and closing the console window on Windows)
// first blanks the columns a redrawn status line occupies on
// standard error, writes the notice's line there, and then lets the
// interrupt go on as it would have without the notice: the handler in place
// before runs, by default ending the program by the signal, so a shell or
// script sees an interrupted program.
//
// An interrupt ignored when the notice begins stays ignored, and says
// nothing. Notices nest: each one restores what was in place before it.
//
// A thread whose work is given up in another way (the terminal's exit key
// during a re-upload) asks in_place_here() for the notice its innermost
// InterruptNotice would have written, to say the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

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

  // The line (with its newline) of the innermost notice living on the
  // calling thread; nullptr when there is none.
  static const std::string* in_place_here() {
    const InterruptNotice* notice = innermost_here();
    return notice ? &notice->text_ : nullptr;
  }

 private:
  static const InterruptNotice*& innermost_here() {
    thread_local const InterruptNotice* innermost = nullptr;
    return innermost;
  }
  // Keeps innermost_here() for the notice's lifetime.
  struct Here {
    explicit Here(const InterruptNotice* notice) : outer(std::exchange(innermost_here(), notice)) {}
    ~Here() { innermost_here() = outer; }
    Here(const Here&) = delete;
    Here& operator=(const Here&) = delete;
    const InterruptNotice* outer;
  };

  std::string text_;  // the line and its newline
  std::atomic<std::size_t> columns_{0};
  std::unique_ptr<Platform> platform_;
  Here here_{this};
};

}  // namespace qor
