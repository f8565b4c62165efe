// One line of user input read straight from standard input, for the
// terminal's menu prompts. It reads the descriptor itself, byte by byte up to
// the line feed, so that nothing typed after the line is held back in a
// buffer where the key reader would not see it.
#pragma once

#include <string>

namespace qor {

// The bytes of the line without its line feed (and without a CR before it).
// At the end of input, what was read so far. Throws ConsoleError when
// standard input cannot be read.
std::string read_console_line();

}  // namespace qor
