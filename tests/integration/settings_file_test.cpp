// Settings files end to end: the built program run in a scratch project
// folder with a user folder of its own, against the simulated board named by
// the files alone.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/uploader_texts.h"
#include "support/zbin_builder.h"
#include "support/zbin_file.h"

namespace qor::testing {
namespace {

using ::testing::HasSubstr;

// Runs the built uploader as a separate process and checks that what the settings files say
// reaches its output, its exit status and the board. Each test first writes TOML files into a
// scratch project or user folder, with the port of its own simulated board written into them, then
// calls run() and compares the captured streams. Files must be in place before run(), and a second
// write to the same path replaces the settings for the next run.
struct SettingsFileTest : ::testing::Test {
  SimProcess sim;
  TempFolder folder{"qor-settings-e2e-"};
  // Both paths are built from folder, which must stay declared above them: members initialise in
  // declaration order.
  std::filesystem::path project = folder.path / "project";
  std::filesystem::path config_home = folder.path / "config";

  SettingsFileTest() {
    std::filesystem::create_directories(project / "src");
    std::filesystem::create_directories(config_home / "qor-uploader");
  }
  // Starts in src, one level below project, so a file in project is found only by looking in a
  // parent folder. XDG_CONFIG_HOME points the user settings at the scratch folder.
  ProgramResult run(std::vector<std::string> args) {
    return run_uploader(std::move(args),
                        ProgramOptions{.working_directory = (project / "src").string(),
                                       .environment = {"XDG_CONFIG_HOME=" + config_home.string()}});
  }
};

TEST_F(SettingsFileTest, ProjectFileInAParentNamesTheBoardAndTheUserFileTheSpeed) {
  write_whole(config_home / "qor-uploader" / "config.toml",
              "[defaults]\nbaudrate = 57600\n[profile.bench]\nno-reset = true\n");
  // The device stands under a profile, not in the defaults, so a run reaches the board only when
  // it selects that profile.
  write_whole(project / "qor-uploader.toml",
              fmt::format("[defaults]\nmode = \"none\"\n\n[profile.board]\ndevice = [\"{}\"]\n"
                          "fast = true\n",
                          sim.port()));
  const ProgramResult identified = run({"--profile", "board", "--profile", "bench"});
  EXPECT_EQ(identified.status, 0) << identified.out << identified.err;
  EXPECT_THAT(identified.out, HasSubstr("CPU Type: Vessa -  Board Type: KDV"));

  const ProgramResult shown = run({"--show-config", "--profile", "board", "--profile", "bench"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  const std::string project_file = (project / "qor-uploader.toml").string();
  const std::string user_file = (config_home / "qor-uploader" / "config.toml").string();
  EXPECT_THAT(shown.out, HasSubstr(fmt::format("# files read: {}, {}\n", user_file, project_file)));
  // The command line gave board first, yet bench is listed first.
  EXPECT_THAT(shown.out, HasSubstr("# profiles: bench board\n"));
  // The setting is padded to 40 columns before its origin: "baudrate = 57600" has 16 characters,
  // so 24 spaces fill it up.
  EXPECT_THAT(shown.out, HasSubstr(fmt::format("{:<40} # {}:2\n", "baudrate = 57600", user_file)));
  EXPECT_THAT(shown.out, HasSubstr(fmt::format("{:<40} # {}:6\n", "fast = true", project_file)));

  // The command line over the files; -m given there replaces the file's.
  const ProgramResult missing = run({"--profile", "board", "-d", "/dev/qor-no-such-port"});
  // A port that fails to open gives 1; faults in a settings file give 2 in the tests below.
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.out + missing.err,
              HasSubstr("Could not open serial port /dev/qor-no-such-port"));
}

TEST_F(SettingsFileTest, FileFaultAndPlantedFileEndTheRunWithOneLine) {
  write_whole(project / "src" / "qor-uploader.toml", "[defaults]\nbaudrate = \"fast\"\n");
  ProgramResult fault = run({"-m", "identify"});
  EXPECT_EQ(fault.status, 2);
  // Compares the whole stream, so any extra line of output fails the test.
  EXPECT_EQ(fault.err, "qor-uploader.toml:2: 'baudrate' takes an integer, not a string\n");

  // This file is valid and names the live board, so only the folder's mode can make the run refuse
  // it.
  write_whole(project / "src" / "qor-uploader.toml",
              fmt::format("[defaults]\ndevice = \"{}\"\n", sim.port()));
  ::chmod((project / "src").c_str(), 0777);
  const ProgramResult planted = run({"-m", "identify"});
  ::chmod((project / "src").c_str(), 0755);
  EXPECT_EQ(planted.status, 2);
  const std::string file = (project / "src" / "qor-uploader.toml").string();
  EXPECT_EQ(planted.err, fmt::format("{}: not used: its folder is writable by others; read it with "
                                     "--config {} if it is yours, or run with --no-config\n",
                                     file, file));
  // The planted file pointed at this board, so an empty list shows that no command reached it.
  EXPECT_EQ(sim.commands(), std::vector<std::string>{});
}

// The board's reset sequence and its lines kept in a file, and a faulty
// sequence there refused before the port opens.
TEST_F(SettingsFileTest, TheResetSequenceAndTheLinesComeFromTheFile) {
  write_whole(project / "qor-uploader.toml",
              fmt::format("[defaults]\ndevice = \"{}\"\nmode = \"none\"\nreset = \"rts\"\n"
                          "flow = \"none\"\ndtr = \"off\"\n",
                          sim.port()));
  const ProgramResult reset = run({"-v"});
  EXPECT_EQ(reset.status, 0) << reset.out << reset.err;
  EXPECT_THAT(reset.out, HasSubstr("rtscts - False \n"));
  // One string holds both lines, so R0 must directly follow the heading.
  EXPECT_THAT(reset.out, HasSubstr("Resetting the device\nReset step R0: RTS inactive\n"));

  write_whole(project / "qor-uploader.toml",
              fmt::format("[defaults]\ndevice = \"{}\"\nreset = \"D0 X5\"\n", sim.port()));
  // The first run has already logged, so the check compares counts instead of expecting an empty
  // log.
  const std::size_t opened = sim.log_lines().size();
  const ProgramResult fault = run({"-m", "none"});
  EXPECT_EQ(fault.status, 2);
  // Steps count from 1: D0 is passed over and X5 is the second.
  EXPECT_THAT(fault.err, HasSubstr("step 2 'X5' is not one of"));
  EXPECT_EQ(sim.log_lines().size(), opened);
}

// A dialogue kept in a file runs in its order: the send waits for the
// greeting, and the echo of it is the last expect.
TEST_F(SettingsFileTest, AScriptFromTheFileRunsInItsOrder) {
  const ZbinFile program{stream({record(0x001000, counting(16)), record(0, {})})};
  // Doubled braces come out of fmt as single ones. The four backslashes reach the file as two,
  // which TOML reads as one, so the program receives a backslash and an r, not a carriage return.
  write_whole(project / "qor-uploader.toml",
              fmt::format("[defaults]\ndevice = \"{}\"\ntimeout = 20\n"
                          "script = [ {{expect = \"Hello\"}}, {{send = \"ping\\\\r\"}},\n"
                          "           {{expect = \"ping\"}} ]\n",
                          sim.port()));
  const ProgramResult scripted = run({"-m", "write", "-x", program.path()});
  // Checked first, since the status of a run cut off by the time limit would say nothing about the
  // script.
  ASSERT_FALSE(scripted.timed_out);
  EXPECT_EQ(scripted.status, 0) << scripted.err;
  EXPECT_THAT(scripted.out, HasSubstr(GREETING));
  EXPECT_THAT(scripted.err, HasSubstr("All --expect patterns matched"));
}

}  // namespace
}  // namespace qor::testing
