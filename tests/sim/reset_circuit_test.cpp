#include "sim/reset_circuit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor::sim {
namespace {

using Action = ResetCircuit::Action;

struct Case {
  std::string name;
  ResetWire wire;
  bool on_edge;
  bool held_at_start;
  // DTR and RTS after each change, and what the board does then.
  std::vector<std::pair<LineLevels, Action>> steps;
};

TEST(ResetCircuitTest, ResetsOnlyAsItsWireSays) {
  const LineLevels none{}, dtr{.dtr = true}, rts{.rts = true}, both{.dtr = true, .rts = true};
  const std::vector<Case> cases = {
      {"dtr level: held while active, restarts on release",
       ResetWire::dtr,
       false,
       false,
       {{dtr, Action::hold}, {both, Action::none}, {rts, Action::restart}, {none, Action::none}}},
      {"dtr edge: restarts on the rising edge only",
       ResetWire::dtr,
       true,
       false,
       {{dtr, Action::restart},
        {both, Action::none},
        {none, Action::none},
        {dtr, Action::restart}}},
      {"rts level ignores DTR and BREAK",
       ResetWire::rts,
       false,
       false,
       {{dtr, Action::none},
        {LineLevels{.brk = true}, Action::none},
        {rts, Action::hold},
        {none, Action::restart}}},
      {"dtr inverted: held from the start, released by DTR active",
       ResetWire::dtr_inverted,
       false,
       true,
       {{dtr, Action::restart}, {none, Action::hold}}},
      {"rts inverted edge: restarts when RTS drops",
       ResetWire::rts_inverted,
       true,
       false,
       {{rts, Action::none}, {none, Action::restart}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCircuit circuit(c.wire, c.on_edge, none);
    EXPECT_EQ(circuit.held(), c.held_at_start);
    for (const auto& [levels, action] : c.steps) EXPECT_EQ(circuit.lines_changed(levels), action);
  }
}

TEST(ResetCircuitTest, WiresByName) {
  EXPECT_EQ(reset_wire_named("dtr"), ResetWire::dtr);
  EXPECT_EQ(reset_wire_named("rts"), ResetWire::rts);
  EXPECT_EQ(reset_wire_named("dtr-inverted"), ResetWire::dtr_inverted);
  EXPECT_EQ(reset_wire_named("rts-inverted"), ResetWire::rts_inverted);
  EXPECT_FALSE(reset_wire_named("both"));
}

}  // namespace
}  // namespace qor::sim
