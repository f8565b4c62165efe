// How the board is reset: a sequence of steps on the output lines, each
// named as the user writes it.
//
//   D1 D0      DTR active, inactive
//   R1 R0      RTS active, inactive
//   U11 U10 U01 U00   DTR, then RTS, set together (the first digit DTR's)
//   B1 B0      BREAK on, off
//   W<ms>      wait that many milliseconds (0 to 60000)
//
// The named sequences: dtr (DTR inactive, active, inactive, 0.3 s each, the
// default), rts (the same on RTS), dtr-inverted and rts-inverted (active,
// inactive, active), both (DTR and RTS together), none (no reset).
//
// The parser is pure; perform_reset() sets the lines through the port, waits
// through the wait it is given, and then sets the held line states again.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "port/serial_port.h"

namespace qor {

struct ResetStep {
  enum class Kind { dtr, rts, both, brk, wait };
  Kind kind = Kind::wait;
  bool dtr = false;  // the state for dtr and both
  bool rts = false;  // the state for rts and both
  bool brk = false;  // BREAK on
  std::chrono::milliseconds wait{0};

  // The step as written: "D1", "U10", "W300".
  std::string text() const;
  // What it does: "DTR active", "DTR active, RTS inactive", "wait 300 ms".
  std::string description() const;

  bool operator==(const ResetStep&) const = default;
};

struct ResetSequence {
  std::vector<ResetStep> steps;

  bool uses_rts() const;
  bool resets() const { return !steps.empty(); }
  bool operator==(const ResetSequence&) const = default;
};

// Each step of the named sequences.
inline constexpr std::chrono::milliseconds RESET_STEP{300};
inline constexpr std::chrono::milliseconds LONGEST_RESET_WAIT{60000};

// The named sequence `dtr`, the one used when none is given.
const ResetSequence& default_reset_sequence();

// The names, in the order the help lists them.
const std::vector<std::string_view>& reset_sequence_names();

// A name, or steps separated by spaces. Nothing, with `fault` saying what
// is wrong ("step 3 'X5' is not one of ...").
std::optional<ResetSequence> parse_reset_sequence(std::string_view text, std::string& fault);

// The line states a reset gives back after its steps; nothing for a line
// that is not held.
struct HeldLines {
  std::optional<bool> dtr;
  std::optional<bool> rts;
};

// For each line the port holds (LineSettings::dtr and ::rts), its state
// now: what it was opened to, or what the terminal's menu set it to since.
HeldLines held_lines(const SerialPort& port);

// Performs the steps in order, then sets the `held` line states again.
// `done`, when given, hears of each step after it is done.
void perform_reset(SerialPort& port, const ResetSequence& sequence, const HeldLines& held,
                   const std::function<void(std::chrono::milliseconds)>& wait,
                   const std::function<void(const ResetStep&)>& done = {});

}  // namespace qor
