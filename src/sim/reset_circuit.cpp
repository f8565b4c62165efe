/*
 * Compares the wired line's level with the one seen last and turns the difference into an action.
 * The four wirings are first reduced to a yes or no, at the reset level or not, so inverted wires
 * need no further cases, and a change of some other line, such as BREAK, yields none.
 */
#include "sim/reset_circuit.h"

namespace qor::sim {

std::optional<ResetWire> reset_wire_named(std::string_view name) {
  if (name == "dtr") return ResetWire::dtr;
  if (name == "rts") return ResetWire::rts;
  if (name == "dtr-inverted") return ResetWire::dtr_inverted;
  if (name == "rts-inverted") return ResetWire::rts_inverted;
  return std::nullopt;
}

// With dtr_inverted and DTR inactive at the start, a board that resets on the level begins held.
// wire_ must stay declared before was_at_reset_level_, whose initializer reads it.
ResetCircuit::ResetCircuit(ResetWire wire, bool on_edge, const LineLevels& start)
    : wire_(wire),
      on_edge_(on_edge),
      was_at_reset_level_(at_reset_level(start)),
      held_(!on_edge && was_at_reset_level_) {}

bool ResetCircuit::at_reset_level(const LineLevels& levels) const {
  switch (wire_) {
    case ResetWire::dtr:
      return levels.dtr;
    case ResetWire::rts:
      return levels.rts;
    case ResetWire::dtr_inverted:
      return !levels.dtr;
    case ResetWire::rts_inverted:
      return !levels.rts;
  }
  return false;
}

std::string_view ResetCircuit::line_name() const {
  return wire_ == ResetWire::dtr || wire_ == ResetWire::dtr_inverted ? "DTR" : "RTS";
}

ResetCircuit::Action ResetCircuit::lines_changed(const LineLevels& levels) {
  const bool now = at_reset_level(levels);
  const bool entered = now && !was_at_reset_level_;
  const bool left = !now && was_at_reset_level_;
  was_at_reset_level_ = now;
  if (on_edge_) return entered ? Action::restart : Action::none;
  if (entered) {
    held_ = true;
    return Action::hold;
  }
  if (left) {
    held_ = false;
    return Action::restart;
  }
  return Action::none;
}

}  // namespace qor::sim
