// One board's run, from its name to how it ended: the file a read is saved
// to, the port named (a usb: name becomes its path; --wait waits for it) and
// opened, the note on a raised reply gap, the steps (run/board_steps.h), what
// the caller does on the port after them (the terminal), the port closed.
// The run on one board (cli/run.cpp) calls it on the run's thread; each
// board of a run on several (rack/board_run.h) on its own thread.
//
// Whatever ends the run (RunError, a port lost on the way, Ctrl+C stopping a
// board of several, any other exception) is printed as the run prints it and
// becomes the outcome; run_board() itself never throws. The exit status
// follows one rule, run_status(), for a run on one board, a board of several
// and the run on several.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "base/bytes.h"
#include "base/failure_kind.h"
#include "base/output.h"
#include "base/run_event.h"
#include "link/identify.h"
#include "link/wire_address.h"
#include "port/serial_port.h"
#include "run/options.h"
#include "sys/env.h"
#include "upload/replacing_file.h"

namespace qor {

// How a run ended.
struct RunOutcome {
  int status = 0;                         // the exit status (run_status())
  bool failed = false;                    // with the kind and text below
  FailureKind kind = FailureKind::other;  // of the failure
  std::string text;                       // the failure's whole text, as printed
  bool interrupted = false;               // stopped by Ctrl+C
  bool upload_cut_short = false;          // stopped in the middle of an upload's data
  std::optional<BoardInfo> identified;    // once the board identified itself
  std::size_t bytes = 0;  // crossed the line, both ways, where counted (a board of several)
};

// The one status rule: a run that failed ends with its own status (1; 2 for
// a usage error, 130 after Ctrl+C, 0 for a refusal such as no port to choose
// from), with --strict with its failure kind's status.
int run_status(int own_status, FailureKind kind, bool strict);

// The outcome of what ended a run: the error printed where it belongs (the
// Output, or `err`), its kind and text kept, the status by run_status().
// `end` is the exception that ended it.
RunOutcome ended_outcome(std::exception_ptr end, bool strict, Output& out, std::ostream& err);

// The run's start event, on `port` (nothing while the run has still to choose
// one), and its result event after `taken`.
RunEvent run_start_event(const Options& options, const std::optional<std::string>& port);
RunEvent run_result_event(const RunOutcome& outcome, std::chrono::nanoseconds taken);

// What a board's run takes beyond its name, unchanged while it runs (shared
// by every board of a run on several).
struct BoardJob {
  const Options& options;
  const std::optional<WireAddress>& address;  // checked (run/run_checks.h)
  const std::optional<Bytes>& converted;      // the program in another format, converted
};

// The board the run is on.
struct BoardTarget {
  std::string device{};  // the -d text, or the port chosen: a path, a usb: name, a network port
  // The file a read is saved to: made here under this name first thing, or
  // made by the caller already; neither: none.
  std::optional<std::string> output_name{};
  ReplacingFile* output = nullptr;
};

// What the caller does on the board's port (the run on one board: the
// terminal). With --attach the steps are left out: a board running its
// program is left alone.
struct PortTail {
  std::function<void()> before_open;             // the port named, not yet opened
  std::function<void(SerialPort&)> after_steps;  // on the open port
};

// The board's run; its messages go to `out` (errors meant for standard error
// to `err`), the system comes from `env`. The start and result events are
// the caller's (run_start_event(), run_result_event()): the run on one board
// tells its start before the port is chosen and its result after all else.
RunOutcome run_board(const BoardJob& job, const BoardTarget& target, Output& out, Env& env,
                     std::ostream& err, const PortTail& tail = {});

}  // namespace qor
