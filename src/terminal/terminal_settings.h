// What the terminal is started with. The menu can change the echo, the
// end-of-line mode, the filters and the encodings later; the exit and menu
// characters, raw mode and what is said of the port stay as given.
#pragma once

#include <string>
#include <vector>

#include "port/reset_sequence.h"
#include "text/eol_mode.h"

namespace qor {

struct TerminalSettings {
  bool echo = false;
  bool raw = false;                  // received bytes shown unchanged
  std::string encoding = "UTF-8";    // of the serial line, both ways
  std::vector<std::string> filters;  // display filters, in order
  EolMode eol = EolMode::crlf;
  char32_t exit_character = 29;  // Ctrl+]
  char32_t menu_character = 20;  // Ctrl+T
  bool timestamps = false;       // each received line stamped
  // The scheme the port's name begins with ("socket://"), which line
  // commands name on a port whose line control goes nowhere; empty for a
  // device path, named by its path then.
  std::string port_scheme = {};
  // What the menu's reset sends (--reset); the held line states are the
  // port's own (LineSettings::dtr and ::rts).
  ResetSequence reset = default_reset_sequence();
};

}  // namespace qor
