/*
 * Plays a script of steps, each holding bytes, an error or nothing, to the code that reads the
 * port, and keeps its writes for later comparison. reply_hex() and arrive() turn text into steps,
 * push() queues them and read() consumes them from the front. push() and the two cancel calls
 * signal the condition variable, which ends the wait of a blocked read or a stalled write on
 * another thread.
 */
#include "support/fake_port.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "link/hex.h"

namespace qor::testing {

void FakePort::reply_hex(std::string_view spaced_hex) {
  std::string token;
  for (char c : spaced_hex)
    if (c != ' ') token += c;
  reply(parse_hex_token(token).value());
}

void FakePort::arrive(std::chrono::steady_clock::time_point when, std::string_view spaced_hex) {
  std::string token;
  for (char c : spaced_hex)
    if (c != ' ') token += c;
  push(Step{parse_hex_token(token).value(), {}, when});
}

void FakePort::push(Step step) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(step));
  changed_.notify_all();
}

void FakePort::cancel_read() {
  std::lock_guard lock(mutex_);
  ++cancels;
  cancelled_ = true;
  changed_.notify_all();
}

int FakePort::cancels_so_far() const {
  std::lock_guard lock(mutex_);
  return cancels;
}

void FakePort::cancel_write() {
  std::lock_guard lock(mutex_);
  ++write_cancels;
  write_cancelled_ = true;
  changed_.notify_all();
}

// True once a read is blocked, so a test can then reply or cancel knowing that the reader is
// already waiting.
bool FakePort::wait_until_reading() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return waiting_; });
}

void FakePort::reset() {
  std::lock_guard lock(mutex_);
  script_.clear();
  writes.clear();
  cancels = break_changes = calls = fail_from_call_ = 0;
  blocking_ = cancelled_ = waiting_ = open_ = dtr_ = break_ = false;
  rts_ = true;
  write_error_.reset();
  modem_.reset();
}

Bytes FakePort::read(std::size_t max) {
  count_call();
  std::unique_lock lock(mutex_);
  if (max == 0) {  // as a real port: takes a pending cancel, never waits
    cancelled_ = false;
    return {};
  }
  if (blocking_) {
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return cancelled_ || !script_.empty(); });
    waiting_ = false;
    // A cancel wins over queued replies, which stay in the script for the next read.
    if (cancelled_) {
      cancelled_ = false;
      return {};
    }
  }
  if (clock) {
    // A read waits up to the read timeout for the next arrival.
    const auto timeout = *clock + settings_.read_timeout;
    // An arrival exactly at the timeout still counts. With the clock at 0 and a read timeout of
    // 800 ms, a step due at 800 ms is delivered, while one due at 801 ms stays queued and the read
    // returns empty with the clock at 800 ms.
    if (script_.empty() || (script_.front().when && *script_.front().when > timeout)) {
      *clock = timeout;
      return {};
    }
    if (script_.front().when && *script_.front().when > *clock) *clock = *script_.front().when;
    if (script_.front().bytes.empty() && !script_.front().error) {
      script_.pop_front();  // a scripted silence
      *clock = timeout;
      return {};
    }
  }
  if (script_.empty()) return {};
  Step& step = script_.front();
  if (step.error) {
    // Copied first, because pop_front() destroys the step that the reference names.
    std::string message = *step.error;
    script_.pop_front();
    throw PortError(message);
  }
  // Bytes beyond max stay in the step: 5 bytes read with a max of 2 come out as 2, 2 and 1.
  // Without a clock, a silence also passes through here, giving no bytes and being removed.
  std::size_t n = std::min(max, step.bytes.size());
  Bytes out(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  if (step.bytes.empty()) script_.pop_front();
  return out;
}

std::size_t FakePort::in_waiting() {
  count_call();
  std::lock_guard lock(mutex_);
  // A scripted error counts as nothing waiting and is left for read() to throw. Otherwise only the
  // front chunk is counted, even if more are queued.
  if (script_.empty() || script_.front().error || !arrived(script_.front())) return 0;
  return script_.front().bytes.size();
}

void FakePort::write(std::span<const std::uint8_t> data) {
  count_call();
  if (write_error_) throw PortError(*write_error_, write_error_kind_);
  {
    std::unique_lock lock(mutex_);
    if (stall_writes_) changed_.wait(lock, [this] { return write_cancelled_; });
    // Takes the cancel while testing it, so that it ends one write only. The cancelled write
    // throws before it is recorded.
    if (std::exchange(write_cancelled_, false))
      throw PortError("write cancelled", PortError::Kind::cancelled);
  }
  writes.emplace_back(data.begin(), data.end());
  if (events) {
    std::string token = separate_hex(data);
    token.erase(std::remove(token.begin(), token.end(), ' '), token.end());
    note("write " + token);
  }
}

std::string FakePort::writes_hex() const {
  // Joins the writes, losing where one ended and the next began; write_tokens() keeps those
  // boundaries.
  Bytes all;
  for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
  return separate_hex(all);
}

std::vector<std::string> FakePort::write_tokens() const {
  std::vector<std::string> tokens;
  for (const auto& w : writes) {
    std::string t = separate_hex(w);
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    tokens.push_back(t);
  }
  return tokens;
}

}  // namespace qor::testing
