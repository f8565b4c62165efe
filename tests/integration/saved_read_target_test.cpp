// Where -o puts a saved read, end to end: a regular file is replaced whole and
// keeps its permissions, a link is followed, a FIFO and standard output are
// written directly, and a run that fails or is ended by a signal leaves the
// old file and no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program/zbin_writer.h"
#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace qor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A read of 16 bytes of the board's memory, all zero on a fresh board.
std::vector<std::string> read_args(const SimProcess& sim, const std::string& file) {
  return {"-d", sim.port(), "-r", "-m", "read", "-a", "001000", "-l", "16", "--fast", "-o", file};
}
std::string saved_bytes() {
  const Bytes bytes = zbin_file_bytes(0x001000, Bytes(16, 0));
  return {bytes.begin(), bytes.end()};
}

struct SavedReadTarget : ::testing::Test {
  fs::path dir = fs::temp_directory_path() /
                 fmt::format("qor-target-{}-{}", ::getpid(),
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SavedReadTarget, RegularFileKeepsItsPermissionsAndLinksAreFollowed) {
  SimProcess sim;
  const std::string secret = path("secret.bin");
  std::ofstream(secret) << "old";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ProgramResult run = run_uploader(read_args(sim, secret));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(read_whole(secret), saved_bytes());
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A link to a file, and a link to a name in another directory that does
  // not exist yet: the file pointed to gets the bytes, the link stays.
  fs::create_directory(dir / "sub");
  fs::create_symlink("secret.bin", dir / "link.bin");
  fs::create_symlink("sub/new.bin", dir / "dangling.bin");
  std::ofstream(secret) << "older";
  for (const char* name : {"link.bin", "dangling.bin"}) {
    run = run_uploader(read_args(sim, path(name)));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(fmt::format("Saved 16 bytes to {}\n", path(name))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / name))) << name;
    EXPECT_EQ(read_whole(dir / name), saved_bytes()) << name;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling.bin", "link.bin", "secret.bin", "sub"}));
  EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), {}), 1);
}

TEST_F(SavedReadTarget, FifoIsWrittenDirectlyToItsReader) {
  SimProcess sim;
  const std::string fifo = path("pipe.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader is there from the start (not blocking, so that a run that
  // never writes the FIFO fails the test rather than hangs it); what the run
  // wrote waits in the pipe.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ProgramResult run = run_uploader(read_args(sim, fifo));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::string received;
  char buffer[256];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  EXPECT_EQ(received, saved_bytes());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names(), std::vector<std::string>{"pipe.bin"});
}

TEST_F(SavedReadTarget, DashIsStandardOutputWithTheMessagesOnStandardError) {
  SimProcess sim;
  for (const char* name : {"-", "/dev/stdout"}) {
    ProgramResult run = run_uploader(read_args(sim, name));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, saved_bytes()) << name;
    EXPECT_THAT(run.err, HasSubstr("QOR Uploader")) << name;
    EXPECT_THAT(run.err, HasSubstr("Reading from memory...\nSaved 16 bytes to ")) << name;
  }
  EXPECT_THAT(run_uploader(read_args(sim, "-")).err, HasSubstr("Saved 16 bytes to standard output\n"));
  // A write that fails is reported, with nothing claimed saved.
  std::vector<std::string> args = read_args(sim, "-");
  args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" >/dev/full", QOR_UPLOADER_PATH});
  ProgramResult full = run_program("/bin/sh", args);
  EXPECT_EQ(full.status, 1);
  EXPECT_THAT(full.err, HasSubstr("Reading from memory...\n"
                                  "Error: Cannot write standard output: No space left on device\n"));
  EXPECT_THAT(full.err, Not(HasSubstr("Saved")));
}

TEST_F(SavedReadTarget, EmptyNameIsAUsageErrorBeforeThePortOpens) {
  SimProcess sim;
  ProgramResult run = run_uploader(read_args(sim, ""));
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("qor-uploader: error: argument -o/--output: the file name is empty\n"));
  EXPECT_THAT(sim.log_lines(), Not(Contains("# opened")));
}

// A file size limit makes the write of the temporary file fail (SIGXFSZ
// ignored, so that the write reports EFBIG rather than ending the program).
TEST_F(SavedReadTarget, FailedWriteKeepsTheOldFileAndSaysSo) {
  SimProcess sim;
  const std::string saved = path("board.bin");
  std::ofstream(saved) << "the backup from yesterday";
  std::vector<std::string> args = {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
                                   QOR_UPLOADER_PATH,
                                   "-d", sim.port(), "-r", "-m", "read", "-a", "001000", "-l",
                                   "5000", "--fast", "-o", saved};
  ProgramResult run = run_program("/bin/sh", args);
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, HasSubstr("Error: Cannot write " + saved + ": File too large\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("Saved")));
  EXPECT_EQ(read_whole(saved), "the backup from yesterday");
  EXPECT_EQ(names(), std::vector<std::string>{"board.bin"});
}

// A signal to end in the middle of the read removes the temporary file, and
// the program still ends by that signal.
class SavedReadSignal : public SavedReadTarget, public ::testing::WithParamInterface<int> {};

TEST_P(SavedReadSignal, RemovesTheTemporaryFile) {
  SimProcess sim({"--pace"});  // 60000 bytes take about five seconds
  const std::string saved = path("board.bin");
  std::ofstream(saved) << "the backup from yesterday";
  ProgramProcess run(QOR_UPLOADER_PATH, {"-d", sim.port(), "-r", "-m", "read", "-a", "001000",
                                         "-l", "60000", "-o", saved});
  ASSERT_TRUE(run.wait_for_out("Reading from memory...", 30s)) << run.out() << run.err();
  EXPECT_EQ(names().size(), 2u);  // the temporary file beside the old one
  run.send_signal(GetParam());
  ProgramResult result = run.wait();
  EXPECT_EQ(result.signal, GetParam()) << result.out << result.err;
  EXPECT_EQ(read_whole(saved), "the backup from yesterday");
  EXPECT_EQ(names(), std::vector<std::string>{"board.bin"});
}

INSTANTIATE_TEST_SUITE_P(Signals, SavedReadSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& signal_info) { return std::string(sigabbrev_np(signal_info.param)); });

}  // namespace
}  // namespace qor::testing
