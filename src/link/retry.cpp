/*
 * Brings the link back to a known state between two tries of a step. The retry is announced first,
 * then leftover bytes are drained, the board is reset if this try calls for it, and a sync
 * exchange proves that it answers. Failures are thrown from inside the try block of retried, so a
 * transient one uses up this try and supplies the next reason.
 */
#include "link/retry.h"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

#include "link/board_reset.h"
#include "link/commands.h"
#include "link/hex.h"
#include "link/port_loss.h"

namespace qor::retry_detail {
namespace {

using namespace std::chrono_literals;

// The line counts as silent after this long without a byte; a board that
// keeps sending is given up on after the longest wait.
constexpr auto SILENCE = 100ms;
constexpr auto LONGEST_WAIT = 2s;
constexpr auto POLL = 10ms;

// The first line of a failure's text that says something.
std::string first_line(std::string_view text) {
  // Blank lines are skipped: "\nError: x\nmore" gives "Error: x", and text of newlines alone falls
  // through to "failed".
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return "failed";
}

// Drops what the board still sends until the line is silent.
void wait_for_silence(SerialPort& port, Env& env) {
  const auto start = env.now();
  // Counting from the start means even a quiet line is watched for the full SILENCE before the
  // wait ends.
  auto last_byte = start;
  while (env.now() - start < LONGEST_WAIT) {
    if (const std::size_t waiting = port.in_waiting(); waiting > 0) {
      port.read(waiting);
      last_byte = env.now();
      continue;
    }
    if (env.now() - last_byte >= SILENCE) return;
    env.sleep_for(POLL);
  }
}

}  // namespace

void recover(QORSerial& link, const std::string& what, int next, const RunError& failure) {
  // With two retries, try 2 only drains and syncs, and try 3 pulses as well.
  const bool pulse = next >= 3 && link.may_reset();
  const std::string reason = first_line(failure.text());
  Output& out = link.out();
  out.line(fmt::format("Retrying {} (try {} of {}{}): {}", what, next, link.retries() + 1,
                       pulse ? ", after a reset pulse" : "", reason));
  if (out.wants_events())
    out.event(RunEvent{events::retry::name}
                  .add(events::retry::step, what)
                  .add(events::retry::try_, next)
                  .add(events::retry::tries, link.retries() + 1)
                  .add(events::retry::reset, pulse)
                  .add(events::retry::reason, reason));
  try {
    wait_for_silence(link.serial(), link.env());
    if (pulse)
      reset_board(link.serial(), link.reset_sequence(), link.env(),
                  link.tells_reset_steps() ? &out : nullptr);
  } catch (const PortError& error) {
    end_run_on_port_loss(link.serial().name(), error);
    const std::string message =
        fmt::format("Error: serial port {}: {}", link.serial().name(), error.what());
    out.line(message);
    throw RunError::reported(message, FailureKind::port);
  }
  // Sent only after the drain, since a stale byte would be taken for the answer; an empty reply
  // fails the comparison too.
  link.write_bin_command(QOR_SYNC_COMMAND);
  if (hex_text(link.read_reply(1)) != "00") {
    constexpr std::string_view NO_SYNC = "Error: the board did not answer the sync command";
    out.line(NO_SYNC);
    throw RunError::reported(std::string(NO_SYNC), FailureKind::no_answer, true);
  }
}

}  // namespace qor::retry_detail
