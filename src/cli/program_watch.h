// Watching the program file in the terminal with --watch: a thread waits for
// the file to change and calls `settled` once the new content is complete:
// at once when the system says the writer has finished (the file closed
// after writing, or a file renamed over it), otherwise once the file has
// stayed unchanged for `quiet` (tools write a file in pieces). A file that
// is missing then (an editor that removes it before writing the new one) is
// waited for: its return is a change like any other. Changes that come
// before the call returns start a new wait.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "sys/file_watcher.h"

namespace qor {

class ProgramWatch {
 public:
  ProgramWatch(std::unique_ptr<FileWatcher> watcher, std::function<void()> settled,
               std::chrono::milliseconds quiet = std::chrono::milliseconds(200));
  // Stops the thread (within a tenth of a second).
  ~ProgramWatch() = default;
  ProgramWatch(const ProgramWatch&) = delete;
  ProgramWatch& operator=(const ProgramWatch&) = delete;

 private:
  void watch(std::stop_token token);

  std::unique_ptr<FileWatcher> watcher_;
  std::function<void()> settled_;
  std::chrono::milliseconds quiet_;
  std::jthread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace qor
