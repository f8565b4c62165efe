// Ending a run early. An error that the run cannot pass prints its message
// and throws RunExit with the exit status; main() catches it and returns the
// status. Nothing between the throw and main() sends anything to the board.
#pragma once

namespace qor {

struct RunExit {
  int status;
};

}  // namespace qor
