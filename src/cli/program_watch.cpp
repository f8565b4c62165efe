#include "cli/program_watch.h"

namespace qor {

using namespace std::chrono_literals;

namespace {

// How long one wait for a first change lasts before the stop is looked at.
constexpr auto STOP_CHECK = 100ms;

}  // namespace

ProgramWatch::ProgramWatch(std::unique_ptr<FileWatcher> watcher, std::function<void()> settled,
                           std::chrono::milliseconds quiet)
    : watcher_(std::move(watcher)),
      settled_(std::move(settled)),
      quiet_(quiet),
      thread_([this](std::stop_token token) { watch(token); }) {}

void ProgramWatch::watch(std::stop_token token) {
  while (!token.stop_requested()) {
    if (!watcher_->wait_for_change(STOP_CHECK)) continue;
    // Changed: wait until a whole quiet time passes without another change.
    bool changing = true;
    while (changing && !token.stop_requested()) changing = watcher_->wait_for_change(quiet_);
    if (!token.stop_requested()) settled_();
  }
}

}  // namespace qor
