// The terminal's console when no one types at it: a scripted session
// (--expect, --fail, --send, --timeout) whose standard input is not a
// terminal, or one whose standard output carries events (--json). No key is
// read and nothing is switched on any terminal; the board's output goes to
// the descriptor given, as it would go to the screen. getkey() only waits for
// cancel(); the menu's prompts get no line (LineCancelled).
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "console/console.h"

namespace qor {

class HeadlessConsole final : public ConsoleBase {
 public:
  explicit HeadlessConsole(int output_fd) : ConsoleBase(output_fd, output_fd) {}

  std::optional<char32_t> getkey() override;
  std::string read_line() override { throw LineCancelled(); }
  void cancel() override;

 private:
  std::mutex lock_;
  std::condition_variable woken_;
  bool cancelled_ = false;
};

}  // namespace qor
