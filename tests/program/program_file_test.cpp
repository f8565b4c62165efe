#include "program/program_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/output.h"
#include "base/run_error.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

namespace fs = std::filesystem;
using testing::record;
using testing::stream;

struct ProgramFileTest : ::testing::Test {
  fs::path dir;
  std::ostringstream text;
  Output out{text};

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qor_program_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write_file(const std::string& name, const Bytes& bytes) {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }

  // The message printed and the status when the load ends the run.
  std::pair<std::string, int> refusal(const std::string& name, ProgramUse use,
                                      const std::optional<Bytes>& converted = std::nullopt) {
    try {
      load_program(name, use, converted);
    } catch (const RunError& e) {
      print_run_error(e, out, text);
      return {text.str(), e.status()};
    }
    return {"(loaded) " + text.str(), 0};
  }
};

TEST_F(ProgramFileTest, ReturnsTheBytesAfterTheSignature) {
  Bytes records = stream({record(0x001000, {1, 2, 3}), record(0, {})});
  std::string name = write_file("p.zbin", stream({Bytes{'Z'}, records}));
  EXPECT_EQ(load_program(name, ProgramUse::memory_write), records);
  EXPECT_EQ(text.str(), "");
}

TEST_F(ProgramFileTest, MissingFileAndWrongSignature) {
  const std::string missing = (dir / "nothing.zbin").string();
  EXPECT_EQ(refusal(missing, ProgramUse::any),
            std::make_pair("Error: File " + missing + " does not exist\n", 1));
  text.str("");
  EXPECT_EQ(refusal(dir.string(), ProgramUse::any),
            std::make_pair("Error: File " + dir.string() + " does not exist\n", 1));

  for (const Bytes& content : {Bytes{}, Bytes{'z', 0, 0x80, 0, 0, 0, 0}, Bytes{0x00, 'Z'}}) {
    text.str("");
    EXPECT_EQ(refusal(write_file("bad.zbin", content), ProgramUse::any),
              std::make_pair(std::string("Error: File is not a Z-bin file\n"), 1));
  }
}

TEST_F(ProgramFileTest, RecordsAreJudgedOnlyInWriteModeAndForItsWalk) {
  // The second record is the end in memory (00 00 01) and 65536 missing
  // bytes in flash.
  Bytes records = stream({record(0x8000, {1}), record(0x8001, {}, 0x010000)});
  std::string name = write_file("p.zbin", stream({Bytes{'Z'}, records}));
  EXPECT_EQ(load_program(name, ProgramUse::any), records);
  EXPECT_EQ(load_program(name, ProgramUse::memory_write), records);
  EXPECT_EQ(refusal(name, ProgramUse::flash_write),
            std::make_pair("Error: File " + name +
                               " ends inside the record at byte offset 8 (0x8): it announces 65536 "
                               "data bytes, the file holds 0\n",
                           1));
}

TEST_F(ProgramFileTest, SignatureOnlyIsRefusedForWriteModes) {
  std::string name = write_file("z.zbin", {'Z'});
  EXPECT_EQ(load_program(name, ProgramUse::any), Bytes{});
  EXPECT_EQ(refusal(name, ProgramUse::memory_write).second, 1);
}

TEST_F(ProgramFileTest, UnreadableFileGivesTheSystemsReason) {
  // A regular file by its type whose reading fails: address 0 is not mapped.
  const std::string name = "/proc/self/mem";
#ifdef _WIN32
  GTEST_SKIP() << name << " is a Linux file";
#endif
  if (!fs::exists(name)) GTEST_SKIP() << "no " << name;
  EXPECT_EQ(
      refusal(name, ProgramUse::any),
      std::make_pair(
          std::string("Error: File /proc/self/mem could not be read: Input/output error\n"), 1));
}

TEST_F(ProgramFileTest, OtherFormatsAreConvertedBeforeTheLoadAndOnlyThen) {
  auto text_bytes = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
  const std::string hex = write_file("p", text_bytes(":0380000001020377\n:00000001FF\n"));
  const Bytes records = stream({record(0x008000, {1, 2, 3}), record(0, {})});
  const std::optional<Bytes> converted = convert_program(hex);
  EXPECT_EQ(converted, records);
  EXPECT_EQ(load_program(hex, ProgramUse::flash_write, converted), records);
  // The load converts by itself when not given the stream.
  EXPECT_EQ(load_program(hex, ProgramUse::memory_write), records);
  EXPECT_EQ(text.str(), "");

  // A Z-bin file, a file of no known format and a missing file are left to
  // the load, which reports them at its own step as before.
  const std::string zbin = write_file("z", stream({Bytes{'Z'}, records}));
  const std::string other = write_file("o", text_bytes("hello"));
  for (const std::string& name : {zbin, other, (dir / "missing").string()})
    EXPECT_EQ(convert_program(name), std::nullopt) << name;
  EXPECT_EQ(text.str(), "");

  const std::string bad = write_file("b.hex", text_bytes(":0380000001020378\n:00000001FF\n"));
  try {
    convert_program(bad);
    ADD_FAILURE() << "a bad checksum was not refused";
  } catch (const RunError& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_EQ(std::string(e.what()),
              "Error: File " + bad + ": line 1: bad checksum 0x78, the record needs 0x77");
  }
}

TEST_F(ProgramFileTest, ConvertedProgramsAreJudgedForFlashInTheirOwnAddresses) {
  auto text_bytes = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
  struct Case {
    std::string content;
    std::string fault;  // empty: taken
  };
  const Case cases[] = {
      // 0x001000: the walk would stop at once and the start test fail.
      {":01100000AA45\n:00000001FF\n",
       "the program starts at 0x001000, not at 0x008000 where the flash image begins"},
      // 0x018000: the start test alone would pass, the bank is not tested.
      {":020000040001F9\n:01800000AAD5\n:00000001FF\n",
       "the program starts at 0x018000, not at 0x008000 where the flash image begins"},
      // The last byte of the image is 0x00F52F.
      {":01800000017E\n:01F52F00AA31\n:00000001FF\n", ""},
      {":01800000017E\n:02F52F00AABB75\n:00000001FF\n",
       "the program's data reach 0x00F530, beyond the flash image 0x008000 to 0x00F52F"},
  };
  for (const Case& c : cases) {
    const std::string name = write_file("p.hex", text_bytes(c.content));
    text.str("");
    if (c.fault.empty()) {
      EXPECT_EQ(refusal(name, ProgramUse::flash_write).second, 0) << c.content;
    } else {
      EXPECT_EQ(refusal(name, ProgramUse::flash_write),
                std::make_pair("Error: File " + name + ": " + c.fault + "\n", 1));
      // The same stream, handed over already converted, is refused the same way.
      text.str("");
      EXPECT_EQ(refusal(name, ProgramUse::flash_write, convert_program(name)).first,
                "Error: File " + name + ": " + c.fault + "\n");
    }
    // A memory upload takes them all.
    EXPECT_EQ(refusal(name, ProgramUse::memory_write).second, 0) << c.content;
  }
}

}  // namespace
}  // namespace qor
