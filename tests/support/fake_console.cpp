/*
 * Queues keys and lines for the code under test to take, and records what that code writes as one
 * string. One mutex guards all of this state, and one condition variable, signalled after new
 * keys, writes and cancels, wakes both a blocked getkey() and a blocked wait_for().
 */
#include "support/fake_console.h"

#include <chrono>

#include "text/encoding_utf8.h"

namespace qor::testing {

void FakeConsole::type(std::u32string_view keys) {
  std::lock_guard lock(mutex_);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  changed_.notify_all();
}

void FakeConsole::setup() {
  std::lock_guard lock(mutex_);
  ++setups_;
}

void FakeConsole::cleanup() {
  std::lock_guard lock(mutex_);
  ++cleanups_;
}

std::optional<char32_t> FakeConsole::getkey() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return cancelled_ || !keys_.empty(); });
  // A cancel wins over queued keys, which stay for the next call. Clearing the flag makes it end
  // one getkey(), even one that starts after the cancel.
  if (cancelled_) {
    cancelled_ = false;
    return std::nullopt;
  }
  const char32_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void FakeConsole::write_bytes(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  written_.append(bytes.begin(), bytes.end());
  changed_.notify_all();
}

void FakeConsole::write(std::u32string_view text) {
  std::lock_guard lock(mutex_);
  append_utf8(written_, text);
  changed_.notify_all();
}

void FakeConsole::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

std::string FakeConsole::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

bool FakeConsole::wait_for(std::string_view text) const {
  std::unique_lock lock(mutex_);
  // Searches the whole record, so text written before the call counts, as does text split over
  // several writes.
  return changed_.wait_for(lock, std::chrono::seconds(5),
                           [&] { return written_.find(text) != std::string::npos; });
}

int FakeConsole::setups() const {
  std::lock_guard lock(mutex_);
  return setups_;
}

int FakeConsole::cleanups() const {
  std::lock_guard lock(mutex_);
  return cleanups_;
}

std::string FakeConsole::read_line() {
  std::lock_guard lock(mutex_);
  // Does not wait as getkey() does, so answers must be queued before the prompt reads.
  if (lines_.empty()) return {};
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void FakeConsole::answer_lines(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  lines_.insert(lines_.end(), lines.begin(), lines.end());
}

}  // namespace qor::testing
