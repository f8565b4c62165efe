/*
 * getkey() sleeps on a condition variable until cancel() sets the flag.
 */
#include "console/headless_console.h"

namespace qor {

std::optional<char32_t> HeadlessConsole::getkey() {
  std::unique_lock hold(lock_);
  woken_.wait(hold, [this] { return cancelled_; });
  // Reset, so the next getkey() waits again.
  cancelled_ = false;
  return std::nullopt;
}

void HeadlessConsole::cancel() {
  {
    std::lock_guard hold(lock_);
    cancelled_ = true;
  }
  woken_.notify_all();
}

}  // namespace qor
