// The board's reset circuit: which of the port's control lines it is wired
// to, and how it reacts. A pure state machine over the line levels.
//
// The reset level of a line is its active state (DTR or RTS asserted by the
// host), or with an inverted wire its inactive state. On the level, the board
// is held in reset while its line is at the reset level and restarts into its
// bootloader when the line leaves it. On the edge only (an auto-reset
// capacitor), the board restarts into its bootloader at once whenever its
// line goes to the reset level, and holding the level does nothing more.
#pragma once

#include <optional>
#include <string_view>

namespace qor::sim {

enum class ResetWire { dtr, rts, dtr_inverted, rts_inverted };

// "dtr", "rts", "dtr-inverted", "rts-inverted"; nullopt for anything else.
std::optional<ResetWire> reset_wire_named(std::string_view name);

// The levels of the lines the host drives: true is active (asserted).
struct LineLevels {
  bool dtr = false;
  bool rts = false;
  bool brk = false;
};

class ResetCircuit {
 public:
  enum class Action { none, hold, restart };

  ResetCircuit(ResetWire wire, bool on_edge, const LineLevels& start);

  // The lines are now at `levels`: hold means the board just went into reset
  // (it takes in and sends nothing until it restarts), restart that it starts
  // its bootloader now.
  Action lines_changed(const LineLevels& levels);
  bool held() const { return held_; }
  std::string_view line_name() const;

 private:
  bool at_reset_level(const LineLevels& levels) const;

  ResetWire wire_;
  bool on_edge_;
  bool was_at_reset_level_;
  bool held_;
};

}  // namespace qor::sim
