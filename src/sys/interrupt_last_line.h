// The line standard output ends with when Ctrl+C ends the program, for a
// reader that takes the last line as the run's outcome. While an
// InterruptLastLine lives, an interrupt or a request to end (SIGINT,
// SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break and closing the console window on
// Windows) that would end the program writes to standard output `head`, the
// seconds since `start` with three decimals ("12.345", cut to the
// millisecond), then `tail` (which holds the line's newline), and then goes
// on as it would have without it: the handler in place before runs, by
// default ending the program by the signal.
//
// A line its writer has begun and not ended (line_open) is ended with "\n"
// first, so the last line is whole and on a line of its own. The POSIX
// handler writes with one write(2), formatting the digits itself. Once the
// run has claimed the last line (claim()), an interrupt writes nothing: it
// waits for the InterruptLastLine to end, which then lets it go on.
//
// It is begun before any InterruptNotice: a notice nested in it writes its
// own line on standard error first and then hands the interrupt on to it.
// While an InterruptWatch lives, an interrupt is only noted and this writes
// nothing; the run says how it ended. An interrupt ignored when it begins
// stays ignored, and writes nothing. One at a time, begun and ended on one
// thread; line_open() may be called from any thread. Defined with the
// notices (interrupt_notice.cpp and its twins _posix and _win32).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace qor {

class InterruptLastLine {
 public:
  InterruptLastLine(std::string head, std::string tail,
                    std::chrono::steady_clock::time_point start);
  ~InterruptLastLine();
  InterruptLastLine(const InterruptLastLine&) = delete;
  InterruptLastLine& operator=(const InterruptLastLine&) = delete;

  // True while part of a line written to standard output is out and the
  // rest is not (a writer that cannot tell: from its first write on), until
  // after its newline. A line written whole in one write is never open.
  void line_open(bool open) { open_.store(open); }

  // The run is about to write its own last line: from now on an interrupt
  // writes nothing and waits, and ends the program only once this ends, so
  // that standard output has exactly one last line. False when an interrupt
  // has written it already (the program is ending): write nothing then.
  bool claim();

  // For the platform's handler.
  const std::string& head() const { return head_; }
  const std::string& tail() const { return tail_; }
  std::chrono::steady_clock::time_point start() const { return start_; }
  bool is_line_open() const { return open_.load(); }
  struct Platform;  // the handler's own record of the line

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);

  std::string head_;
  std::string tail_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> open_{false};
  std::unique_ptr<Platform> platform_;
};

}  // namespace qor
