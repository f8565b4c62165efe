/*
 * Checks that a target file is either replaced whole by a commit or left as it was. Each test
 * works in its own folder and counts the entries there, which reveals a leftover temporary file.
 * Inner scopes end the object's life before the final checks, because an uncommitted temporary
 * file is removed by then.
 */
#include "upload/replacing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/bytes.h"
#include "base/run_error.h"
#include "support/temp_folder.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

struct ReplacingFileTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // The test name in the path keeps tests that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() /
          ("qor-replacing-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run may have left, which would upset the entry counts.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }
  static std::string contents(const std::string& file) { return read_whole(file); }
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  // Construction alone must throw; an empty result means the target was accepted.
  static std::string refusal(const std::string& target) {
    try {
      ReplacingFile file(target);
    } catch (const RunError& error) {
      return error.what();
    }
    return "";
  }
};

TEST_F(ReplacingFileTest, CommitReplacesTheFileWhole) {
  const std::string target = path("board.bin");
  write(target, "old contents, longer than the new");
  {
    ReplacingFile file(target);
    // The temporary file sits beside its target, and until the commit the target still shows its
    // old contents.
    EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), dir);
    EXPECT_EQ(contents(target), "old contents, longer than the new");
    const Bytes bytes{'n', 'e', 'w'};
    file.commit(bytes);
  }
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), 1u);  // no temporary file left
}

TEST_F(ReplacingFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
  const std::string target = path("board.bin");
  write(target, "old");
  {
    ReplacingFile file(target);
    EXPECT_TRUE(fs::exists(file.temporary_path()));
    EXPECT_EQ(entries(), 2u);
  }
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplacingFileTest, WithoutCommitNoFileAppears) {
  { ReplacingFile file(path("new.bin")); }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(ReplacingFileTest, TargetThatCannotBeCreatedIsRefusedAtOnce) {
  const std::string missing_dir = path("no-such-dir/board.bin");
  // The reason is the system's own text ("No such file or directory",
  // "Path not found").
  const std::string refused = refusal(missing_dir);
  const std::string start = "Error: Cannot create " + missing_dir + ": ";
  // Only the fixed start is compared, plus the fact that some reason follows, since the system's
  // wording varies.
  EXPECT_TRUE(refused.starts_with(start) && refused.size() > start.size()) << refused;
  fs::create_directory(dir / "sub");
  EXPECT_EQ(refusal(path("sub")), "Error: Cannot create " + path("sub") + ": it is a directory");
  // The one entry is "sub" itself: neither refusal left a temporary file.
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace qor
