// What an upload needs besides the link: a way to wait (the flash write's
// verdict comes 2 s after the image), a way to wait until what was written
// has crossed the line, and the progress display.
//
// UploadEnv{} is for tests: it waits with real sleeps but drains nothing and
// shows nothing. console_upload_env() is what a run uses.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "port/serial_port.h"
#include "upload/line_drain.h"
#include "upload/progress.h"

namespace qor {

struct UploadEnv {
  std::function<void(std::chrono::milliseconds)> wait = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
  // Waits until `bytes` written from `since` on have left (line_drain.h).
  LineDrain drain = [](SerialPort&, std::size_t, std::chrono::steady_clock::time_point,
                       const std::function<void()>&) {};
  ProgressDisplay progress;  // default: nothing shown
};

// Real waits, and the progress line on a terminal's standard error.
inline UploadEnv console_upload_env(int verbose) {
  UploadEnv env;
  env.drain = drain_line;
  env.progress = console_progress_display(verbose);
  return env;
}

}  // namespace qor
