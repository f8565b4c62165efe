// The reset sequences: the text of --reset read into steps, and the steps
// performed on a port, in order, with the held line states set again after.
#include "port/reset_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_port.h"

namespace qor {
namespace {

using testing::FakePort;

// Joins the steps with single spaces, so a parsed sequence compares as normalised text: "  U10
// B1 W0 B0 W60000 " comes back as "U10 B1 W0 B0 W60000". A sequence without steps gives an empty
// string, which is what "none" expects.
std::string step_texts(const ResetSequence& sequence) {
  std::string text;
  for (const ResetStep& step : sequence.steps) text += (text.empty() ? "" : " ") + step.text();
  return text;
}

// A name stands for three level changes, each followed by a 300 ms wait; steps written out are
// kept in their order, with nothing added.
TEST(ResetSequence, NamesAndStepsAreReadIntoTheirSteps) {
  struct Case {
    const char* text;
    const char* steps;
    // True as soon as one step drives RTS: an R step, or a U step, which sets both lines. D, B and
    // W steps alone leave it false.
    bool uses_rts;
  };
  for (const Case& c : {
           Case{"dtr", "D0 W300 D1 W300 D0 W300", false},
           Case{"rts", "R0 W300 R1 W300 R0 W300", true},
           Case{"dtr-inverted", "D1 W300 D0 W300 D1 W300", false},
           Case{"rts-inverted", "R1 W300 R0 W300 R1 W300", true},
           Case{"both", "U00 W300 U11 W300 U00 W300", true},
           Case{"none", "", false},
           Case{"D0 R1 W100 D1 R0 W50 D0", "D0 R1 W100 D1 R0 W50 D0", true},
           Case{"  U10   B1 W0 B0 W60000 ", "U10 B1 W0 B0 W60000", true},
           Case{"U01 D1", "U01 D1", true},
           Case{"B1 W250 B0", "B1 W250 B0", false},
       }) {
    SCOPED_TRACE(c.text);
    std::string fault;
    const auto sequence = parse_reset_sequence(c.text, fault);
    // The checks below dereference the result, so a case that fails to parse ends the test here
    // and prints the fault.
    ASSERT_TRUE(sequence) << fault;
    EXPECT_EQ(step_texts(*sequence), c.steps);
    EXPECT_EQ(sequence->uses_rts(), c.uses_rts);
  }
  std::string fault;
  EXPECT_EQ(parse_reset_sequence("dtr", fault), default_reset_sequence());
}

// Steps are counted from 1 and the whole word between spaces is quoted: in "D0 R1 X5" two steps
// pass and the third is named, while "D1,D0" is one faulty word.
TEST(ResetSequence, AFaultySequenceNamesTheStep) {
  const std::string forms = "is not one of D0 D1 R0 R1 U00 U01 U10 U11 B0 B1 W<ms>";
  struct Case {
    const char* text;
    std::string fault;
  };
  // 60000 ms is the longest wait accepted, so W60001 is refused. W99999999999, too large for 32
  // bits, must still be reported as too long, not as malformed.
  for (const Case& c : {
           Case{"D0 R1 X5", "step 3 'X5' " + forms},
           Case{"d0", "step 1 'd0' " + forms},
           Case{"D2", "step 1 'D2' " + forms},
           Case{"U1", "step 1 'U1' " + forms},
           Case{"U111", "step 1 'U111' " + forms},
           Case{"W", "step 1 'W' " + forms},
           Case{"D1 W-5", "step 2 'W-5' " + forms},
           Case{"D1 W1.5", "step 2 'W1.5' " + forms},
           Case{"D1,D0", "step 1 'D1,D0' " + forms},
           Case{"DTR", "step 1 'DTR' " + forms},
           Case{"D1 W60001", "step 2 'W60001' waits longer than 60000 ms"},
           Case{"W99999999999", "step 1 'W99999999999' waits longer than 60000 ms"},
           Case{"",
                "no steps: give a name (dtr, rts, dtr-inverted, rts-inverted, both, none) or "
                "steps (D0 D1 R0 R1 U00 U01 U10 U11 B0 B1 W<ms>)"},
           Case{"   ",
                "no steps: give a name (dtr, rts, dtr-inverted, rts-inverted, both, none) or "
                "steps (D0 D1 R0 R1 U00 U01 U10 U11 B0 B1 W<ms>)"},
       }) {
    SCOPED_TRACE(c.text);
    std::string fault;
    EXPECT_FALSE(parse_reset_sequence(c.text, fault));
    EXPECT_EQ(fault, c.fault);
  }
}

// The port's events and the waits, in the order they came.
std::vector<std::string> performed(const std::string& text, LineSettings settings = {}) {
  std::string fault;
  const auto sequence = parse_reset_sequence(text, fault);
  // The text passed in must parse, because the sequence is dereferenced below. ASSERT_TRUE cannot
  // be used in a function that returns a value.
  EXPECT_TRUE(sequence) << fault;
  FakePort port("/dev/fake0", settings);
  // The held states, as the open sets them.
  if (settings.dtr) port.set_dtr(*settings.dtr);
  if (settings.rts) port.set_rts(*settings.rts);
  std::vector<std::string> events;
  // Attached only after the held states are set, so the list starts with the first event of the
  // reset itself.
  port.events = &events;
  // The held states are taken before the first step changes a line. The callback records each wait
  // instead of sleeping, which keeps the test fast and puts waits and line changes into one
  // ordered list.
  perform_reset(port, *sequence, held_lines(port), [&](std::chrono::milliseconds length) {
    events.push_back("wait " + std::to_string(length.count()));
  });
  return events;
}

TEST(ResetSequence, EachStepReachesThePortInOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V events;
  };
  // No line is held with the default settings, so nothing follows the last step. A U step arrives
  // as two events, DTR from its first digit and then RTS from its second: U10 gives "DTR active",
  // "RTS inactive".
  for (const Case& c : {
           Case{"dtr", V{"DTR inactive", "wait 300", "DTR active", "wait 300", "DTR inactive",
                         "wait 300"}},
           Case{"rts", V{"RTS inactive", "wait 300", "RTS active", "wait 300", "RTS inactive",
                         "wait 300"}},
           Case{"dtr-inverted",
                V{"DTR active", "wait 300", "DTR inactive", "wait 300", "DTR active", "wait 300"}},
           Case{"rts-inverted",
                V{"RTS active", "wait 300", "RTS inactive", "wait 300", "RTS active", "wait 300"}},
           Case{"both", V{"DTR inactive", "RTS inactive", "wait 300", "DTR active", "RTS active",
                          "wait 300", "DTR inactive", "RTS inactive", "wait 300"}},
           Case{"none", V{}},
           Case{"D0 R1 W100 D1 R0 W50 D0", V{"DTR inactive", "RTS active", "wait 100", "DTR active",
                                             "RTS inactive", "wait 50", "DTR inactive"}},
           Case{"U10 U01 B1 W250 B0", V{"DTR active", "RTS inactive", "DTR inactive", "RTS active",
                                        "BREAK active", "wait 250", "BREAK inactive"}},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(performed(c.text), c.events);
  }
}

// After the sequence the lines the port holds go back to their states
// before it; a line that is not held stays as the sequence left it.
TEST(ResetSequence, HeldLineStatesAreSetAgainAfterTheSequence) {
  using V = std::vector<std::string>;
  // RTS is set again although the sequence never touched it, and DTR comes before RTS.
  EXPECT_EQ(performed("D1 W10", LineSettings{.dtr = false, .rts = true}),
            (V{"DTR active", "wait 10", "DTR inactive", "RTS active"}));
  // The second event is the restore: it is sent even when the line already has the held state.
  EXPECT_EQ(performed("R0", LineSettings{.rts = false}), (V{"RTS inactive", "RTS inactive"}));

  // A held line the terminal's menu changed goes back to its new state.
  FakePort port("/dev/fake0", LineSettings{.dtr = false});
  // Now the port's state differs from the setting it was made with; the last event expected below,
  // "DTR active", shows that the current state is the one restored.
  port.set_dtr(true);
  std::vector<std::string> events;
  port.events = &events;
  // The waits are dropped here, so the list holds the three DTR changes of the default sequence
  // and then the restore.
  perform_reset(port, default_reset_sequence(), held_lines(port), [](auto) {});
  EXPECT_EQ(events, (V{"DTR inactive", "DTR active", "DTR inactive", "DTR active"}));
}

}  // namespace
}  // namespace qor
