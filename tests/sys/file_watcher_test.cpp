// Both watchers see a file written in place, a file renamed over it and its
// removal, and pass over other files in the same folder.
#include "sys/file_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/temp_folder.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Written whole in one go (opened, written, closed).
void write(const fs::path& path, const std::string& text) { write_whole(path, text); }

struct Folder : TempFolder {
  Folder() : TempFolder("qor-watch-") {}
};

using MakeWatcher = std::function<std::unique_ptr<FileWatcher>(const std::string&)>;

class FileWatcherTest : public ::testing::TestWithParam<MakeWatcher> {};

TEST_P(FileWatcherTest, SeesChangesToTheFileAndNoOther) {
  Folder folder;
  const fs::path file = folder.path / "program.bin";
  write(file, "Z1");
  auto watcher = GetParam()(file.string());
  EXPECT_FALSE(watcher->wait_for_change(150ms));

  write(folder.path / "other.bin", "something else");
  EXPECT_FALSE(watcher->wait_for_change(150ms));

  write(file, "Z22");  // in place
  EXPECT_TRUE(watcher->wait_for_change(2s));
  while (watcher->wait_for_change(150ms)) {
  }

  write(folder.path / "program.bin.new", "Z333");
  fs::rename(folder.path / "program.bin.new", file);  // renamed over
  EXPECT_TRUE(watcher->wait_for_change(2s));
  while (watcher->wait_for_change(150ms)) {
  }

  fs::remove(file);
  EXPECT_TRUE(watcher->wait_for_change(2s));
}

INSTANTIATE_TEST_SUITE_P(
    Watchers, FileWatcherTest,
    ::testing::Values(MakeWatcher([](const std::string& path) { return make_file_watcher(path); }),
                      MakeWatcher([](const std::string& path) {
                        return make_polling_file_watcher(path, 20ms);
                      })),
    [](const auto& param) { return param.index == 0 ? std::string("Platform") : std::string("Polling"); });

}  // namespace
}  // namespace qor
