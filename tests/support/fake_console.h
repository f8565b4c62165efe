// An in-memory console for terminal tests: keys are queued by the test and
// handed out by getkey() (which waits, as a keyboard does, until a key is
// queued or cancel() is called); every write is recorded. Safe to use from
// the test thread and the terminal's two threads at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "console/console.h"

namespace qor::testing {

class FakeConsole : public ConsoleBase {
 public:
  void type(std::u32string_view keys);

  void setup() override;
  void cleanup() override;
  std::optional<char32_t> getkey() override;
  void write_bytes(std::span<const std::uint8_t> bytes) override;
  void write(std::u32string_view text) override;
  void cancel() override;
  // Hands out the lines given to answer_lines(), then empty lines.
  std::string read_line() override;

  // The lines the menu's prompts will read, in order.
  void answer_lines(const std::vector<std::string>& lines);

  // What was written: text as UTF-8, raw bytes as they came, in order.
  std::string written() const;
  // Waits until `text` is among what was written; false after a few seconds.
  bool wait_for(std::string_view text) const;
  int setups() const;
  int cleanups() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<char32_t> keys_;
  std::deque<std::string> lines_;
  bool cancelled_ = false;
  std::string written_;
  int setups_ = 0;
  int cleanups_ = 0;
};

}  // namespace qor::testing
