// On Linux the file's folder is watched with inotify: a watch on the file
// itself would stay with the old file when a build tool or editor renames a
// new one over it. Events for other names in the folder are passed over.
// When inotify cannot be used (no watches left), the file is polled.
//
// The file closed after being opened for writing (IN_CLOSE_WRITE) and
// another file renamed over it (IN_MOVED_TO) mean that the writer has
// finished; a write, a new empty file or a removal may be followed by more.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "sys/file_watcher.h"

namespace qor {
namespace {

constexpr std::uint32_t FINISHED = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t EVENTS =
    IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;

class InotifyFileWatcher final : public FileWatcher {
 public:
  InotifyFileWatcher(const std::string& path, int fd, std::string name)
      : FileWatcher(path), fd_(fd), name_(std::move(name)) {}
  ~InotifyFileWatcher() override { ::close(fd_); }

  FileChange wait_for_change(std::chrono::milliseconds timeout) override {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const FileChange change = read_events()) return change;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd fds{fd_, POLLIN, 0};
      ::poll(&fds, 1, static_cast<int>(left.count()) + 1);
    }
  }

  bool sees_writers_finish() const override { return true; }

 private:
  // Takes every waiting event; seen when one was about the file, finished
  // when the last of them was a writer finishing.
  FileChange read_events() {
    FileChange change;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n <= 0) return change;
      for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const char* name = buffer.data() + at + sizeof event;
        if ((event.len > 0 && name_ == name) || (event.mask & IN_Q_OVERFLOW)) {
          change.seen = true;
          change.finished = (event.mask & FINISHED) != 0;
        }
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  }

  int fd_;
  std::string name_;
};

}  // namespace

std::unique_ptr<FileWatcher> make_file_watcher(const std::string& path) {
  const std::filesystem::path file(path);
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return make_polling_file_watcher(path);
  if (::inotify_add_watch(fd, folder.c_str(), EVENTS) < 0) {
    ::close(fd);
    return make_polling_file_watcher(path);
  }
  return std::make_unique<InotifyFileWatcher>(path, fd, file.filename().string());
}

}  // namespace qor
