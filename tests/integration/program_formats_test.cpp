// Program files of other formats end to end: qor-uploader takes an Intel HEX
// file as it would take the Z-bin file qor-zbin makes of it, byte for byte on
// the line to the simulated board; a faulty file is refused before the port
// is opened; qor-zbin shows and converts files as a user runs it.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace qor::testing {
namespace {

using ::testing::HasSubstr;

// A file with the given content in a fresh temporary name, removed at the end.
class TempFile {
 public:
  // mkstemp fills in the X's in place, so name has to be a writable array. It also creates the
  // file, so a TempFile made without content exists as an empty file from the start.
  explicit TempFile(const std::string& content = "") {
    char name[] = "/tmp/qor-program-XXXXXX";
    int fd = ::mkstemp(name);
    // A throw from the constructor means the destructor does not run, so no attempt is made to
    // remove an empty path.
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    ::close(fd);
    path_ = name;
    // Binary mode keeps the bytes as given, and the unnamed stream is closed at the end of this
    // statement, so a program started afterwards finds the content on disk.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  // The destructor removes the file by path; a copy would remove it while the other object still
  // used it.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string content() const { return read_whole(path_); }

 private:
  std::string path_;
};

ProgramResult run_zbin(const std::vector<std::string>& args) {
  return run_program(QOR_ZBIN_PATH, args);
}

// 0x8000: 16 bytes 00..0F over two lines, then 3 bytes at 0x8100 after a gap;
// a type 04 line for bank 0 and a start address that is not used.
const std::string HEX_PROGRAM =
    ":020000040000FA\n"
    ":0880000000010203040506075C\n"
    ":0880080008090A0B0C0D0E0F14\n"
    ":03810000AABBCC4B\n"
    ":040000050000800077\n"
    ":00000001FF\n";

// What the board's log shows of one run of the uploader: the frames it got.
std::vector<std::string> frames_of_run(SimProcess& sim, std::size_t& seen) {
  EXPECT_TRUE(sim.wait_for_log("# closed"));
  std::vector<std::string> lines = sim.log_lines(), frames;
  // The log still holds the lines of earlier runs, so reading begins at seen, and moving seen to
  // the end afterwards keeps these frames out of the next call's result. Lines that start with #
  // are notes such as "# opened", not frames.
  for (std::size_t i = seen; i < lines.size(); ++i)
    if (!lines[i].starts_with("#")) frames.push_back(lines[i]);
  seen = lines.size();
  return frames;
}

TEST(ProgramFormats, HexFileAndItsZbinConversionPutTheSameBytesOnTheLine) {
  TempFile hex(HEX_PROGRAM), zbin;
  ProgramResult converted = run_zbin({"convert", hex.path(), zbin.path()});
  // The uploads below need the converted file, so a failed conversion ends the test here.
  ASSERT_EQ(converted.status, 0) << converted.err;
  EXPECT_EQ(converted.out + converted.err, "");

  for (std::vector<std::string> mode : {std::vector<std::string>{"-m", "write", "-x"},
                                        std::vector<std::string>{"-m", "write", "-k", "-x"}}) {
    // Each mode gets a new board with an empty log, which is why seen starts at 0. The two uploads
    // within a mode share the board and are told apart by seen.
    SimProcess sim;
    std::size_t seen = 0;
    std::vector<std::vector<std::string>> frames;
    std::vector<std::string> outputs;
    for (const TempFile* file : {&hex, &zbin}) {
      std::vector<std::string> args{"-d", sim.port(), "-r"};
      args.insert(args.end(), mode.begin(), mode.end());
      args.push_back(file->path());
      ProgramResult run = run_uploader(args);
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      std::string out = run.out;
      // The uploader's output names the file, and the two temporary names differ; with FILE in
      // their place the outputs can be compared whole. If the path were absent, find would give
      // npos and replace would throw, failing the test.
      out.replace(out.find(file->path()), file->path().size(), "FILE");
      outputs.push_back(out);
      frames.push_back(frames_of_run(sim, seen));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
    // Only the mode without -k has three arguments. In the expected frames the length stands low
    // byte first: 1000 is 0x0010, the 16 bytes at 0x8000, and 0300 is the 3 bytes at 0x8100.
    if (mode.size() == 3) {
      // Two records (the gap splits them); -x starts at the lowest address.
      EXPECT_THAT(frames[0], ::testing::ElementsAre(
                                 "04", "02 008000 1000 000102030405060708090A0B0C0D0E0F",
                                 "02 008100 0300 AABBCC", "06 008000"));
    }
  }
}

TEST(ProgramFormats, FaultyFileIsRefusedBeforeThePortIsOpened) {
  SimProcess sim;
  struct Case {
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {":0880000000010203040506075C\n:0880080008090A0B0C0D0E0F15\n:00000001FF\n",
       ": line 2: bad checksum 0x15, the record needs 0x14\n"},
      {":0880000000010203040506075C\n:02800400010277\n:00000001FF\n",
       ": line 2 overlaps line 1 at address 0x008004 with a different byte: 0x01, not 0x04\n"},
      {"S1058000010277\nS214FFFFF8000102030405060708090A0B0C0D0E0F7D\n",
       ": line 2: data at 0xFFFFF8 to 0x1000007 reach beyond the board's 24-bit addresses\n"},
  };
  for (const Case& c : cases) {
    TempFile file(c.content);
    ProgramResult run = run_uploader({"-d", sim.port(), "-m", "write", file.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("\nError: File " + file.path() + c.message));
    EXPECT_EQ(run.err, "");
  }
  // The port was never opened: no "# opened" in the board's log.
  EXPECT_EQ(sim.log_lines(), std::vector<std::string>{});
}

TEST(QorZbin, ShowsRecordsAndWhatEachUploadWouldDo) {
  TempFile hex(HEX_PROGRAM);
  ProgramResult run = run_zbin({"show", hex.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The end column is exclusive: 0x8000 plus 16 gives 0x8010. The closing row of length 0 is not
  // counted among the 2 records. The flash range is inclusive and spans the gap: 0x8102 - 0x8000 +
  // 1 = 0x0103, or 259 bytes.
  EXPECT_EQ(run.out, hex.path() +
                         ": Intel HEX, converted to Z-bin\n"
                         "address  length    end\n"
                         "008000         16  008010\n"
                         "008100          3  008103\n"
                         "000000          0  000000\n"
                         "memory upload: 2 records, 19 data bytes; -x starts at 0x008000\n"
                         "flash upload: image of 259 (0x0103) bytes, 0x8000 to 0x8102\n");
  EXPECT_EQ(run.err, "");
}

TEST(QorZbin, ShowsAConvertedFilesFlashRefusalInItsOwnAddresses) {
  TempFile srec("S1041000AA41\nS9030000FC\n");
  ProgramResult run = run_zbin({"show", srec.path()});
  // A refused upload is part of the report, so show itself still succeeds.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("\nflash upload: refused: Error: File " + srec.path() +
                                 ": the program starts at 0x001000, not at 0x008000 where the "
                                 "flash image begins\n"));
}

// The content holds zero bytes, so its length of 12 is passed explicitly; otherwise the string
// would stop after the Z. After that letter come a 6-byte header and 2 data bytes, which puts the
// incomplete header at offset 9.
TEST(QorZbin, ShowsAZbinFileAsItStandsWithTheUploadersRefusals) {
  // One record at 0x001000, then three bytes too few for a header.
  TempFile zbin(std::string("Z\x00\x10\x00\x02\x00\x00\xAA\xBB\x01\x02\x03", 12));
  ProgramResult run = run_zbin({"show", zbin.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            zbin.path() + ": Z-bin\n" +
                "address  length    end\n"
                "001000          2  001002\n"
                "(the last 3 bytes are too few for a record header)\n"
                "memory upload: refused: Error: File " + zbin.path() +
                " ends inside the header of the record at byte offset 9 (0x9): 3 of 6 bytes\n"
                "flash upload: refused: Error: the start address in the bin file does not match "
                "0x8000\n");
}

TEST(QorZbin, ConvertWritesZbinOfEachFormat) {
  TempFile srec("S00600004844521B\nS1058000010277\nS9030000FC\n"), out;
  ProgramResult run = run_zbin({"convert", srec.path(), out.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The S0 line leaves no record. After the Z come address 0x008000 and length 2, both three bytes
  // with the lowest first, then the data 01 02 and a closing header of six zero bytes: 1 + 6 + 2 +
  // 6 = 15.
  EXPECT_EQ(out.content(), std::string("Z\x00\x80\x00\x02\x00\x00\x01\x02"
                                       "\x00\x00\x00\x00\x00\x00",
                                       15));
}

TEST(QorZbin, ErrorsAreOneLineWithStatus1) {
  TempFile bad(":0880000000010203040506075D\n:00000001FF\n"), text("hello\n"), out;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"show", bad.path()},
       "Error: File " + bad.path() + ": line 1: bad checksum 0x5D, the record needs 0x5C\n"},
      {{"convert", bad.path(), out.path()},
       "Error: File " + bad.path() + ": line 1: bad checksum 0x5D, the record needs 0x5C\n"},
      {{"show", text.path()}, "Error: File is not a Z-bin file\n"},
      {{"show", "/nonexistent/p.hex"}, "Error: File /nonexistent/p.hex does not exist\n"},
      {{"convert", text.path(), out.path()}, "Error: File is not a Z-bin file\n"},
  };
  for (const Case& c : cases) {
    ProgramResult run = run_zbin(c.args);
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // A refused conversion leaves OUT as it was.
  EXPECT_EQ(out.content(), "");

  // The input is valid here, so the error can only come from the output path, whose folder does
  // not exist.
  TempFile hex(HEX_PROGRAM);
  ProgramResult unwritable = run_zbin({"convert", hex.path(), "/nonexistent/p.bin"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err,
            "Error: File /nonexistent/p.bin could not be written: No such file or directory\n");
}

TEST(QorZbin, ConvertRefusesToWriteOverItsInput) {
  TempFile hex(HEX_PROGRAM);
  // A hard link and a symbolic link reach the same file under other names, so comparing the path
  // texts alone would not notice them.
  const std::string hard = hex.path() + ".hard", soft = hex.path() + ".soft";
  ASSERT_EQ(::link(hex.path().c_str(), hard.c_str()), 0);
  ASSERT_EQ(::symlink(hex.path().c_str(), soft.c_str()), 0);
  for (const std::string& out : {hex.path(), hard, soft}) {
    ProgramResult run = run_zbin({"convert", hex.path(), out});
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_EQ(run.err, "Error: " + out + " is the file being converted; choose another OUT\n");
  }
  // TempFile removes only its own path, so the extra names are removed here; the content stays
  // reachable through hex.path().
  std::remove(hard.c_str());
  std::remove(soft.c_str());
  EXPECT_EQ(hex.content(), HEX_PROGRAM);
}

// Writes to /dev/full fail with "no space left". The shell takes the argument after the script as
// $0, here qor-zbin, and the rest as "$@"; exec replaces the shell, so the status is that of
// qor-zbin itself.
TEST(QorZbin, FailedWriteToStandardOutputIsReported) {
  TempFile hex(HEX_PROGRAM);
  ProgramResult run =
      run_program("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", QOR_ZBIN_PATH, "show", hex.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: writing to standard output failed\n");
}

// Status 2 sets a wrong command line apart from a file that could not be processed, which gives 1.
// The names such as a and p.hex need not exist, since the arguments are refused for their number
// or their command.
TEST(QorZbin, UsageErrorsGiveStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"list", "p.hex"}, {"show"}, {"show", "a", "b"}, {"convert", "a"}, {"--shw"}};
  for (const auto& args : cases) {
    ProgramResult run = run_zbin(args);
    EXPECT_EQ(run.status, 2) << fmt::format("{}", fmt::join(args, " "));
    EXPECT_THAT(run.err, HasSubstr("Try 'qor-zbin --help'.\n"));
    EXPECT_EQ(run.out, "");
  }
  ProgramResult help = run_zbin({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: qor-zbin show FILE\n"));
  ProgramResult version = run_zbin({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, fmt::format("qor-zbin {}\n", QOR_VERSION));
}

}  // namespace
}  // namespace qor::testing
