// The portable watcher: looks at the file's size and modification time at
// an interval; any difference from the last look is a change. It cannot tell
// whether the writer has finished, so no change is `finished`.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "sys/file_watcher.h"

namespace qor {
namespace {

struct FileState {
  bool exists = false;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  bool operator==(const FileState&) const = default;
};

FileState look_at(const std::filesystem::path& path) {
  std::error_code error;
  FileState state;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return state;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) return state;
  return {true, size, modified};
}

class PollingFileWatcher final : public FileWatcher {
 public:
  PollingFileWatcher(const std::string& path, std::chrono::milliseconds interval)
      : FileWatcher(path), path_(path), interval_(interval), last_(look_at(path_)) {}

  FileChange wait_for_change(std::chrono::milliseconds timeout) override {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const FileState now = look_at(path_);
      if (!(now == last_)) {
        last_ = now;
        return {.seen = true};
      }
      const auto left = end - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return {};
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, interval_));
    }
  }

 private:
  std::filesystem::path path_;
  std::chrono::milliseconds interval_;
  FileState last_;
};

}  // namespace

std::unique_ptr<FileWatcher> make_polling_file_watcher(const std::string& path,
                                                       std::chrono::milliseconds interval) {
  return std::make_unique<PollingFileWatcher>(path, interval);
}

}  // namespace qor
