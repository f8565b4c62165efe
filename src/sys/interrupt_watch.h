// Ctrl+C seen rather than obeyed, for a run that stops many things at once
// (several boards). While an InterruptWatch lives, an interrupt or a request
// to end (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break and closing the console
// window on Windows) no longer ends the program: it is only noted, and
// interrupted() turns true for good; signal() tells which came first. A
// closed console window waits for the watch to end, as long as the system
// lets it. Every InterruptNotice begun
// meanwhile, on any thread, says nothing and takes no part in the signal's
// handling; it still tells in_place_here() what it would have said, so a
// thread that gives its work up can say it.
//
// An interrupt ignored when the watch begins stays ignored. One watch at a
// time, begun and ended on one thread while no InterruptNotice lives; it is
// defined with the notices (interrupt_notice.cpp, interrupt_notice_posix.cpp,
// interrupt_notice_win32.cpp).
#pragma once

#include <memory>

namespace qor {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  bool interrupted() const;
  // The number of the first signal noted (SIGINT for Ctrl+C and Ctrl+Break,
  // SIGTERM for a closed console window on Windows); 0 while none was.
  int signal() const;

  struct Platform;

 private:
  std::unique_ptr<Platform> platform_;
};

// Ends the program by the signal, as its default action would, for a run
// that watched it and has said how it ended: a parent then sees the program
// ended by it. On Windows, where signals do not end programs, it returns.
void end_by_signal(int signal_number);

}  // namespace qor
