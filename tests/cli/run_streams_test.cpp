// Where the run's messages go and whether its result line is JSON, as the
// command line is read: -o - is asked of the options the parser reads before
// a fault or the help; --json of every option it can read, so that a usage
// error still ends with the result event; after "--" every argument is the
// file name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "support/fake_env.h"
#include "support/uploader_texts.h"

namespace qor {
namespace {

using Args = std::vector<std::string>;

TEST(RunStreams, JsonAndStandardOutputAreAskedOfWhatTheParserReads) {
  struct Case {
    const char* name;
    Args args;
    int status;
    bool json;       // the result line on standard output, the messages on standard error
    bool to_stderr;  // the banner and the messages on standard error
  };
  const std::vector<Case> cases{
      {"--json before a fault", {"--json", "--typo"}, 2, true, true},
      {"--json after a fault", {"--typo", "--json"}, 2, true, true},
      {"--json where -o lacks its value", {"-m", "read", "-o", "--json"}, 2, true, true},
      {"--json where --config lacks its value", {"--config", "--json"}, 2, true, true},
      {"--json after the help", {"-h", "--json"}, 0, true, true},
      {"--json after --version", {"--version", "--json"}, 0, true, true},
      {"--json after --", {"-m", "none", "--exit-char", "20", "--", "--json"}, 2, false, false},
      {"the last of --json and --no-json", {"--no-json", "--json", "--typo"}, 2, true, true},
      {"--no-json after a fault", {"--json", "--typo", "--no-json"}, 2, false, false},
      {"--json after a fault and a value refused", {"--typo", "-b", "x", "--json"}, 2, true, true},
      {"-o - before a fault", {"-m", "read", "-o", "-", "--typo"}, 2, false, true},
      {"-o - beside a value refused", {"-m", "read", "-o", "-", "-b", "x"}, 2, false, true},
      {"-o - after a fault", {"-m", "read", "--typo", "-o", "-"}, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeEnv env;
    EXPECT_EQ(run_uploader(c.args, env), c.status);
    const std::string out = env.output.str();
    const std::string err = env.error.str();
    EXPECT_EQ(out.starts_with("{\"event\":\"result\""), c.json) << out;
    EXPECT_EQ(out.starts_with(testing::BANNER), !c.to_stderr) << out;
    EXPECT_EQ(err.starts_with(testing::BANNER), c.to_stderr) << err;
  }
}

}  // namespace
}  // namespace qor
