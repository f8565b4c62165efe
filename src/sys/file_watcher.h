// Watching one file for changes: its content written, another file renamed
// over it, the file made anew or removed. make_file_watcher() gives this
// platform's way (inotify on the file's folder on Linux, so that a file
// renamed over the watched one counts; polling elsewhere);
// make_polling_file_watcher() compares size and modification time at an
// interval and works everywhere.
//
// Where the system says that a writer has finished with the file (Linux: the
// file closed after being opened for writing, or another file renamed over
// it), the change says so: nothing more is coming, the file may be read at
// once. Every other change may be followed by more writes.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace qor {

struct FileChange {
  bool seen = false;      // something happened to the file
  bool finished = false;  // and the last of it was a writer finishing
  explicit operator bool() const { return seen; }
};

class FileWatcher {
 public:
  explicit FileWatcher(std::string path) : path_(std::move(path)) {}
  virtual ~FileWatcher() = default;
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Waits up to `timeout` for a change; several changes may count as one.
  virtual FileChange wait_for_change(std::chrono::milliseconds timeout) = 0;
  // Whether changes can ever be `finished` with this watcher; without that,
  // only a quiet time tells that the writing is over.
  virtual bool sees_writers_finish() const { return false; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Defined per platform (file_watcher_linux.cpp, file_watcher_darwin.cpp,
// file_watcher_win32.cpp).
std::unique_ptr<FileWatcher> make_file_watcher(const std::string& path);

std::unique_ptr<FileWatcher> make_polling_file_watcher(
    const std::string& path, std::chrono::milliseconds interval = std::chrono::milliseconds(50));

}  // namespace qor
