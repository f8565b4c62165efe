// Watching one file for changes: its content written, another file renamed
// over it, the file made anew or removed. make_file_watcher() gives this
// platform's way (inotify on the file's folder on Linux, so that a file
// renamed over the watched one counts; polling elsewhere);
// make_polling_file_watcher() compares size and modification time at an
// interval and works everywhere.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace qor {

class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  // Waits up to `timeout` for a change; true when one came (several changes
  // may count as one).
  virtual bool wait_for_change(std::chrono::milliseconds timeout) = 0;
};

// Defined per platform (file_watcher_linux.cpp, file_watcher_darwin.cpp,
// file_watcher_win32.cpp).
std::unique_ptr<FileWatcher> make_file_watcher(const std::string& path);

std::unique_ptr<FileWatcher> make_polling_file_watcher(
    const std::string& path,
    std::chrono::milliseconds interval = std::chrono::milliseconds(50));

}  // namespace qor
