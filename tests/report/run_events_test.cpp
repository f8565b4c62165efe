#include "report/run_events.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/event_catalog.h"
#include "report/json_lines.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// The events that open and close a run are as the catalog has them, with
// and without what may be left out.
TEST(RunEvents, StartAndResultAreTheCatalogs) {
  EXPECT_EQ(catalog_fault(start_event({})), "");
  EXPECT_EQ(catalog_fault(start_event({"/dev/ttyUSB0", 115200, "write", "app.hex"})), "");
  EXPECT_EQ(catalog_fault(result_event(0, 1s, std::nullopt)), "");
  EXPECT_EQ(catalog_fault(result_event(4, 1s, RunFailure{FailureKind::no_answer, "Error: x"})),
            "");
}

// The line an interrupt writes from its parts is the one result_event()
// gives an interrupted run, whatever fields that has.
TEST(RunEvents, TheInterruptsResultLineIsTheResultEvents) {
  const RunEvent result = result_event(130, 1500ms, RunFailure{FailureKind::interrupted, "interrupted"});
  EXPECT_EQ(interrupted_result_head() + "1.5" + interrupted_result_tail(), json_line(result));
}

}  // namespace
}  // namespace qor
