// Ctrl+C seen rather than obeyed, for a run that stops many things at once
// (several boards). While an InterruptWatch lives, an interrupt (SIGINT;
// Ctrl+C and Ctrl+Break on Windows) no longer ends the program: it is only
// noted, and interrupted() turns true for good. Every InterruptNotice begun
// meanwhile, on any thread, says nothing and takes no part in the signal's
// handling; it still tells in_place_here() what it would have said, so a
// thread that gives its work up can say it.
//
// An interrupt ignored when the watch begins stays ignored. One watch at a
// time, begun and ended on one thread while no InterruptNotice lives; it is
// defined with the notices (interrupt_notice_posix.cpp,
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

  struct Platform;

 private:
  std::unique_ptr<Platform> platform_;
};

}  // namespace qor
