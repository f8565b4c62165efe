// What an upload needs besides the link: a way to wait (the flash write's
// verdict comes 2 s after the image) and the progress display. Tests pass a
// wait that only records and no display.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "upload/progress.h"

namespace qor {

struct UploadEnv {
  std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  ProgressDisplay progress;  // default: nothing shown
};

// Real waits, and the progress line on a terminal's standard error.
inline UploadEnv console_upload_env(int verbose) {
  UploadEnv env;
  env.progress = console_progress_display(verbose);
  return env;
}

}  // namespace qor
