// The whole run in-process against a port that goes away at its N-th call,
// for every N through a whole run: whatever the call (open, the reset pulse,
// a write of a token, a read of a reply, a drain), the run ends there with
// one line naming the port, a non-zero status, and nothing reported as done
// after it.
#include "cli/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/board_record.h"
#include "support/fake_env.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::answer_as_board;
using testing::FakeEnv;
using testing::FakePort;
using testing::qor_record;
using testing::record;
using testing::stream;

const Bytes INFO = qor_record("JUV", 'A', 0x02);  // board JUV, variant A, CPU Vessa

struct Scenario {
  std::vector<std::string> args;
  std::vector<Bytes> replies;  // after the identification, one per command
};

struct Outcome {
  int status = 0;
  int calls = 0;
  std::string out;
  std::string err;
};

// fail_from 0: no fault.
Outcome run_with_fault(const Scenario& s, int fail_from) {
  FakeEnv env;
  Outcome outcome;
  env.prepare_port = [&](FakePort& port) {
    answer_as_board(port, INFO, s.replies);
    port.calls_out = &outcome.calls;
    port.fail_from_call(fail_from);
  };
  outcome.status = run_uploader(s.args, env);
  outcome.out = env.output.str();
  outcome.err = env.error.str();
  return outcome;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every N from the first call to the last of a clean run; returns how many
// injection points were tried.
int inject_everywhere(const Scenario& s) {
  const int total = run_with_fault(s, 0).calls;
  EXPECT_GT(total, 10);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE(n);
    const Outcome o = run_with_fault(s, n);
    EXPECT_NE(o.status, 0);
    if (n == 1) {  // the open
      EXPECT_EQ(o.err, "Could not open serial port /dev/fake0\n");
      continue;
    }
    // The last line of the output is the one error; nothing after it.
    const std::string gone = fmt::format(
        "Error: serial port /dev/fake0 is gone (call {} failed: Input/output error)\n", n);
    EXPECT_TRUE(ends_with(o.out, gone)) << o.out;
    EXPECT_EQ(o.out.find("Error: serial port"), o.out.rfind("Error: serial port")) << o.out;
    EXPECT_EQ(o.err, "");
  }
  return total;
}

TEST(RunFaults, PortGoneAtAnyCallOfAFlashWriteStartAndTerminal) {
  const std::string path = ::testing::TempDir() + "run_faults_flash.bin";
  {
    const Bytes records = stream({record(0x008000, Bytes(40, 0xA5)), record(0, {})});
    std::ofstream file(path, std::ios::binary);
    file.put('Z');
    file.write(reinterpret_cast<const char*>(records.data()),
               static_cast<std::streamsize>(records.size()));
  }
  const int points = inject_everywhere(
      {{"-d", "/dev/fake0", "-m", "write", "-k", "-x", "-t", path}, {{0x00}, {0x00}, {}}});
  std::filesystem::remove(path);
  RecordProperty("injection_points", points);
}

TEST(RunFaults, PortGoneAtAnyCallOfAMemoryRead) {
  const int points = inject_everywhere(
      {{"-d", "/dev/fake0", "-m", "read", "-a", "001000", "-l", "16"}, {Bytes(16, 0x42)}});
  RecordProperty("injection_points", points);
}

// Standard output that cannot be written (a full disk): one line on
// standard error and a non-zero status instead of a silently lost dump.
TEST(RunFaults, OutputThatCannotBeWrittenIsAnError) {
  FakeEnv env;
  env.prepare_port = [](FakePort& port) { answer_as_board(port, INFO); };
  env.output.setstate(std::ios::badbit);
  EXPECT_EQ(run_uploader(std::vector<std::string>{"-d", "/dev/fake0", "-m", "none"}, env), 1);
  EXPECT_EQ(env.error.str(), "Error: writing to standard output failed\n");
}

}  // namespace
}  // namespace qor
