// The kind of a failure, as --strict (the exit status) and --json (the
// result's kind) tell it, for failures whose kind is not the status alone:
// the board's own fault, made by the simulated board. Without --strict the
// status stays the run's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"

namespace qor::testing {
namespace {

struct KindCase {
  std::string name;
  std::vector<std::string> faults;  // the board's
  std::vector<std::string> args;    // after -d PORT -r
  int plain;                        // the status without --strict
  int strict;                       // with it
  std::string kind;                 // as --json names it
};

const KindCase KIND_CASES[] = {
    // A board that never falls silent gives no reply the run can take.
    {"EndlessReply", {"--stream"}, {"-m", "raw", "--hex-string", "00"}, 1, 4, "no_answer"},
    // --fast waits for the line to fall silent rather than for the read
    // timeout: the reply is capped as well.
    {"EndlessReplyFast", {"--stream"}, {"--fast", "-m", "raw", "--hex-string", "00"}, 1, 4,
     "no_answer"},
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

// The last line of a --json run's output, as JSON.
nlohmann::json last_line(const std::string& out) {
  std::istringstream in(out);
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return nlohmann::json::parse(last, nullptr, false);
}

struct FailureKindTest : ::testing::TestWithParam<KindCase> {
  ProgramResult run(std::vector<std::string> args) const {
    SimProcess sim(GetParam().faults);
    args.insert(args.begin(), {"-d", sim.port(), "-r"});
    return run_uploader(args);
  }
};

TEST_P(FailureKindTest, StrictStatusAndJsonKindAreTheFailuresKind) {
  const KindCase& c = GetParam();
  const ProgramResult plain = run(c.args);
  ASSERT_FALSE(plain.timed_out);
  EXPECT_EQ(plain.status, c.plain) << plain.out;

  std::vector<std::string> args = c.args;
  args.insert(args.begin(), {"--strict", "--json"});
  const ProgramResult strict = run(args);
  ASSERT_FALSE(strict.timed_out);
  EXPECT_EQ(strict.status, c.strict) << strict.err;
  const nlohmann::json result = last_line(strict.out);
  ASSERT_TRUE(result.is_object() && result.contains("error")) << strict.out;
  EXPECT_EQ(result["error"]["kind"], c.kind) << result.dump();
}

INSTANTIATE_TEST_SUITE_P(Runs, FailureKindTest, ::testing::ValuesIn(KIND_CASES),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qor::testing
