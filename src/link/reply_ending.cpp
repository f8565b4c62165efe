#include "link/reply_ending.h"

#include <algorithm>

#include "port/line_frame.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// How often the line is looked at while a gap or a deadline runs. A pause
// is noticed at most this late, which only lengthens it.
constexpr auto POLL_STEP = 1ms;
constexpr std::size_t REPLY_CHUNK = 64 * 1024;

void append(Bytes& reply, const Bytes& chunk) {
  reply.insert(reply.end(), chunk.begin(), chunk.end());
}

}  // namespace

std::chrono::milliseconds shortest_reply_gap(const LineSettings& settings) {
  return std::chrono::ceil<std::chrono::milliseconds>(line_time(settings, REPLY_GAP_BYTES));
}

std::chrono::milliseconds reply_gap_for_line(std::chrono::milliseconds wanted,
                                             const LineSettings& settings) {
  return std::max(wanted, shortest_reply_gap(settings));
}

void read_fixed_length(SerialPort& port, std::size_t expected, Bytes& reply) {
  while (reply.size() < expected) {
    const Bytes chunk = port.read(expected - reply.size());
    if (chunk.empty()) return;
    append(reply, chunk);
  }
}

void read_until_gap(SerialPort& port, Env& env, std::chrono::milliseconds gap, std::size_t cap,
                    Bytes& reply) {
  const Bytes first = port.read(REPLY_CHUNK);
  if (first.empty()) return;
  append(reply, first);
  auto last_byte = env.now();
  while (reply.size() <= cap) {
    if (const std::size_t waiting = port.in_waiting(); waiting > 0) {
      append(reply, port.read(waiting));
      last_byte = env.now();
      continue;
    }
    const auto silent = env.now() - last_byte;
    if (silent >= gap) return;
    env.sleep_for(std::min<Env::Clock::duration>(POLL_STEP, gap - silent));
  }
}

void read_fixed_length_by(SerialPort& port, Env& env, std::size_t expected,
                          Env::Clock::time_point deadline, Bytes& reply) {
  if (reply.size() >= expected) return;
  const auto read_timeout = port.settings().read_timeout;
  // A blocking read returns the moment a byte comes but may wait the whole
  // read timeout, so it is used only while that still ends by the deadline;
  // the last stretch is watched in small steps.
  for (;;) {
    const auto left = deadline - env.now();
    if (port.in_waiting() > 0 || left >= read_timeout) {
      const Bytes first = port.read(expected - reply.size());
      if (!first.empty()) {
        append(reply, first);
        read_fixed_length(port, expected, reply);
        return;
      }
      if (env.now() >= deadline) return;
      continue;
    }
    if (left <= Env::Clock::duration::zero()) return;
    env.sleep_for(std::min<Env::Clock::duration>(POLL_STEP, left));
  }
}

std::size_t discard_waiting(SerialPort& port) {
  // Only what is there now: a board that never falls silent must not hold
  // the preamble back for ever.
  const std::size_t waiting = port.in_waiting();
  std::size_t discarded = 0;
  while (discarded < waiting) {
    const Bytes dropped = port.read(waiting - discarded);
    if (dropped.empty()) break;
    discarded += dropped.size();
  }
  return discarded;
}

}  // namespace qor
