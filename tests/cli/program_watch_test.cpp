// When --watch uploads: once a writer has finished with the file (where the
// system says so), or after the quiet time; a file written in pieces goes up
// once and whole; a removed file is waited for.
#include "cli/program_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Written whole in one go (opened, written, closed).
void write(const fs::path& path, const std::string& text) { write_whole(path, text); }

struct Folder : TempFolder {
  Folder() : TempFolder("qor-program-watch-") {}
};

// The content of the file at each call of `settled`, as the re-upload
// would read it ("<missing>" when it cannot be opened).
class Uploads {
 public:
  explicit Uploads(fs::path file) : file_(std::move(file)) {}
  std::function<void()> settled() {
    return [this] {
      std::ifstream in(file_, std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      std::lock_guard lock(mutex_);
      seen_.push_back(in ? content.str() : "<missing>");
      changed_.notify_all();
    };
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return seen_.size() >= n; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  fs::path file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

using MakeWatcher = std::function<std::unique_ptr<FileWatcher>(const std::string&)>;

class ProgramWatchTest : public ::testing::TestWithParam<MakeWatcher> {
 protected:
  ProgramWatchTest() : file(folder.path / "program.bin"), uploads(file) { write(file, "Z0"); }
  Folder folder;
  fs::path file;
  Uploads uploads;
};

// A quiet time far longer than the wait: only the writer's end can start it.
TEST(ProgramWatch, AFinishedWriterIsUploadedWithoutWaitingForTheQuietTime) {
  Folder folder;
  const fs::path file = folder.path / "program.bin";
  write(file, "Z0");
  auto watcher = make_file_watcher(file.string());
  if (!watcher->sees_writers_finish()) GTEST_SKIP() << "this platform only has the quiet time";
  Uploads uploads(file);
  ProgramWatch watch(std::move(watcher), uploads.settled(), 60s);

  write(file, "Z1 closed after writing");
  ASSERT_TRUE(uploads.wait_for(1));
  write(folder.path / "program.bin.new", "Z2 renamed over");
  fs::rename(folder.path / "program.bin.new", file);
  ASSERT_TRUE(uploads.wait_for(2));
  EXPECT_EQ(uploads.seen(), (std::vector<std::string>{"Z1 closed after writing", "Z2 renamed over"}));
}

// Pieces a little apart through one open file, closed once: one upload, of
// the whole file.
TEST_P(ProgramWatchTest, AFileWrittenInPiecesIsUploadedOnceWhole) {
  ProgramWatch watch(GetParam()(file.string()), uploads.settled(), 1s);
  std::FILE* out = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  for (const char* piece : {"Z", "piece 1 ", "piece 2 ", "piece 3"}) {
    std::fputs(piece, out);
    std::fflush(out);
    std::this_thread::sleep_for(20ms);
  }
  std::fclose(out);
  ASSERT_TRUE(uploads.wait_for(1));
  std::this_thread::sleep_for(1500ms);  // time enough for a second upload to show
  EXPECT_EQ(uploads.seen(), std::vector<std::string>{"Zpiece 1 piece 2 piece 3"});
}

// Removed (as some editors do before writing the new file), the file is
// waited for however long it takes, and uploaded once it is back.
TEST_P(ProgramWatchTest, ARemovedFileIsWaitedForAndUploadedWhenBack) {
  ProgramWatch watch(GetParam()(file.string()), uploads.settled(), 100ms);
  fs::remove(file);
  std::this_thread::sleep_for(600ms);  // longer than the quiet time
  write(file, "Z new");
  ASSERT_TRUE(uploads.wait_for(1));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(uploads.seen(), std::vector<std::string>{"Z new"});
}

INSTANTIATE_TEST_SUITE_P(
    Watchers, ProgramWatchTest,
    ::testing::Values(MakeWatcher([](const std::string& path) { return make_file_watcher(path); }),
                      MakeWatcher([](const std::string& path) {
                        return make_polling_file_watcher(path, 20ms);
                      })),
    [](const auto& param) { return param.index == 0 ? std::string("Platform") : std::string("Polling"); });

}  // namespace
}  // namespace qor
