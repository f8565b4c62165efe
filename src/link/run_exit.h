// Ending a run early. An error that the run cannot pass prints its message
// and throws RunExit with the exit status; main() catches it and returns the
// status. Nothing between the throw and main() sends anything to the board.
#pragma once

#include <string_view>

namespace qor {

class Output;

struct RunExit {
  int status;
};

// The message as a line of the uploader's output, then status 1.
[[noreturn]] void end_run(Output& out, std::string_view message);

}  // namespace qor
