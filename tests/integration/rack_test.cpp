// Several boards at once end to end: four simulated boards flashed by one
// run, with a port missing and a board that stores a wrong byte among them.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::HasSubstr;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line before the summary belongs to exactly one of `names`, whole.
void expect_lines_of_one_board(const std::string& text, const std::vector<std::string>& names) {
  for (const std::string& line : lines_of(text)) {
    if (line.starts_with("#=#") || line.starts_with("BOARD ") || !line.starts_with("[")) continue;
    int owners = 0;
    for (const std::string& name : names)
      if (line.starts_with("[" + name + "] ")) ++owners;
    EXPECT_EQ(owners, 1) << line;
    for (const std::string& name : names)
      EXPECT_EQ(line.find("[" + name + "]", 1), std::string::npos) << line;
  }
}

// The summary row of a board: its name first.
std::string summary_row(const std::string& out, const std::string& name) {
  for (const std::string& line : lines_of(out))
    if (line.starts_with(name + " ")) return line;
  return {};
}

TEST(Rack, FourBoardsFlashedOneMissingOneStoringAWrongByte) {
  const ZbinFile program(stream({record(0x8000, counting(2000, 5)), record(0, {})}));
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(std::make_unique<SimProcess>());
  sims.push_back(std::make_unique<SimProcess>());
  sims.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--corrupt-flash", "0x10"}));
  const std::string missing = "/dev/qor-rack-missing";
  std::vector<std::string> args{"-r", "-m", "write", "-k", "--verify", program.path()};
  std::vector<std::string> names;
  for (const auto& sim : sims) {
    args.insert(args.begin(), {"-d", sim->port()});
    names.push_back(sim->port());
  }
  args.insert(args.begin(), {"-d", missing});
  names.push_back(missing);

  const ProgramResult run = run_uploader(args);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  expect_lines_of_one_board(run.out, names);
  expect_lines_of_one_board(run.err, names);
  for (std::size_t good : {std::size_t{0}, std::size_t{1}}) {
    EXPECT_TRUE(sims[good]->wait_for_log("# closed"));
    EXPECT_THAT(summary_row(run.out, sims[good]->port()), HasSubstr("  ok  "));
    EXPECT_THAT(run.out, HasSubstr(fmt::format("[{}] Verified 2000 bytes", sims[good]->port())));
  }
  EXPECT_THAT(summary_row(run.out, sims[2]->port()), HasSubstr("Error: Verify failed"));
  EXPECT_THAT(summary_row(run.out, missing),
              HasSubstr(fmt::format("Could not open serial port {}", missing)));
  EXPECT_THAT(run.err, HasSubstr(fmt::format("[{0}] Could not open serial port {0}\n", missing)));
}

TEST(Rack, AllBoardsSucceedingEndWithStatusZero) {
  const ZbinFile program(stream({record(0x8000, counting(500, 1)), record(0, {})}));
  SimProcess first, second;
  const ProgramResult run = run_uploader(
      {"-d", first.port(), "-d", second.port(), "-r", "-m", "write", "-k", program.path()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const SimProcess* sim : {&first, &second}) {
    EXPECT_TRUE(sim->wait_for_log("# closed"));
    EXPECT_THAT(summary_row(run.out, sim->port()), ::testing::ContainsRegex("Vessa / KDV +ok "));
  }
}

}  // namespace
}  // namespace qor::testing
