// A pseudo-terminal that stands in for the user's console in end-to-end
// terminal tests: the program gets the slave side as its standard input, the
// test types on the master side and watches the slave's attributes.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/deadlines.h"

namespace qor::testing {

class ConsolePty {
 public:
  ConsolePty();  // fails the calling test when no pty can be made
  ~ConsolePty();
  ConsolePty(const ConsolePty&) = delete;
  ConsolePty& operator=(const ConsolePty&) = delete;

  int slave() const { return slave_; }
  void type(std::string_view keys);
  // Waits until the program has made the console raw (true) or given back
  // the attributes found at the start (false = not yet).
  bool wait_raw(std::chrono::milliseconds timeout = TEXT_TIMEOUT);
  bool restored() const;
  // Waits until the text has been written to the console (by the program,
  // or echoed by the tty); false when the time runs out first.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout);
  // All that has been written to the console so far.
  const std::string& seen();

 private:
  void drain();  // keeps what the console shows, so the tty never fills up

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  std::string seen_;
};

}  // namespace qor::testing
