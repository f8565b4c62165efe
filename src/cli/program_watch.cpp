#include "cli/program_watch.h"

#include <filesystem>

namespace qor {

using namespace std::chrono_literals;

namespace {

// How long one wait for a first change lasts before the stop is looked at.
constexpr auto STOP_CHECK = 100ms;

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

ProgramWatch::ProgramWatch(std::unique_ptr<FileWatcher> watcher, std::function<void()> settled,
                           std::chrono::milliseconds quiet)
    : watcher_(std::move(watcher)),
      settled_(std::move(settled)),
      quiet_(quiet),
      thread_([this](std::stop_token token) { watch(token); }) {}

void ProgramWatch::watch(std::stop_token token) {
  while (!token.stop_requested()) {
    FileChange change = watcher_->wait_for_change(STOP_CHECK);
    if (!change) continue;
    // Until a writer is seen to finish, or a whole quiet time passes without
    // another change; the waits are short enough to see the stop.
    auto quiet_until = std::chrono::steady_clock::now() + quiet_;
    while (!change.finished && !token.stop_requested()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          quiet_until - std::chrono::steady_clock::now());
      if (left <= 0ms) break;
      if ((change =
               watcher_->wait_for_change(std::min<std::chrono::milliseconds>(left, STOP_CHECK))))
        quiet_until = std::chrono::steady_clock::now() + quiet_;
      else
        change.seen = true;  // still settling
    }
    if (token.stop_requested()) return;
    if (!exists(watcher_->path())) continue;  // removed: its return is a change
    settled_();
  }
}

}  // namespace qor
