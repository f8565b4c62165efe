// The events that open and close a run (--json). The first line is `start`,
// with the version of the event schema; the last is always `result`, also
// after a usage error, a failure or Ctrl+C (the manual page, JSON OUTPUT,
// lists every field).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/failure_kind.h"
#include "base/run_event.h"

namespace qor {

// Raised when the fields of an event change in a way a reader must know.
inline constexpr int EVENT_SCHEMA = 1;

struct RunFailure {
  FailureKind kind = FailureKind::other;
  std::string text;  // the message, as printed
};

// {"event":"start","schema":1,"version":"0.1.0","port":"/dev/ttyUSB0",
//  "baudrate":115200,"mode":"write","file":"app.hex"}; a port the run has
// still to choose, no -m and no file are null.
struct RunStart {
  std::optional<std::string> port;
  long baudrate = 0;
  std::optional<std::string> mode;  // the -m text as given
  std::optional<std::string> file;
};
RunEvent start_event(const RunStart& start);

// {"event":"result","ok":false,"status":4,"seconds":1.234,
//  "error":{"kind":"no_answer","message":"..."}}; "error" only on failure.
RunEvent result_event(int status, std::chrono::nanoseconds taken,
                      const std::optional<RunFailure>& failure);

// The result line of a run that Ctrl+C ends, written from the interrupt:
// the head, the seconds, the tail (with its line end), as result_event()
// would write it with status 130 and kind interrupted.
std::string interrupted_result_head();
std::string interrupted_result_tail();

}  // namespace qor
