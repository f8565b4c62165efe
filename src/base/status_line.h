// A status line that someone else draws: the line of one board in the
// progress block of a run on several boards (rack/progress_block.h). The
// upload's progress (upload/progress.h) hands it the text to show instead of
// redrawing a line of its own with carriage returns, so that the lines of all
// boards stay on screen at once and whole lines can be written above them.
//
// show() replaces the text shown, hide() takes the line away until the next
// show(). Both are called on the thread of the board whose line it is; the
// implementation draws under the lock its lines share with the rest of the
// run's output.
#pragma once

#include <string_view>

namespace qor {

class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void show(std::string_view text) = 0;
  virtual void hide() = 0;
};

}  // namespace qor
