// One board's whole run in a run on several boards: the board's run
// (run/board_pipeline.h) with its own file and lines, with nothing shared
// with the other boards but what cannot change (the options, the program
// file converted before) and the run's line writer, which takes whole lines.
//
// The board has its own Env (BoardEnv: the run's port factory, clock and
// sleeping; its own streams, no input, no terminal) and its own Output, whose
// stream hands each whole line, prefixed with "[NAME] ", to the writer. An
// error that ends the board's run is printed there as the run on one board
// prints it, and becomes the board's result; it never ends the others'.
//
// With --json the board's events, from `start` to `result`, carry its name.
//
// run() is called once, on the board's own thread. The result is read after
// the thread has been joined.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/failure_kind.h"
#include "base/line_writer.h"
#include "base/output.h"
#include "base/status_line.h"
#include "link/identify.h"
#include "link/wire_address.h"
#include "report/json_lines.h"
#include "run/board_pipeline.h"
#include "run/options.h"
#include "sys/env.h"

namespace qor {

struct BoardResult {
  std::string name;                  // as in the board's prefix
  std::string identification;        // "Vessa / Juvrel A"; empty when never identified
  std::optional<std::string> error;  // nothing: ok; else error_headline() of its text
  FailureKind kind = FailureKind::other;  // of the error
  std::string error_text;                 // the error's whole text
  bool interrupted = false;          // stopped by Ctrl+C
  bool upload_cut_short = false;     // stopped in the middle of an upload's data
  std::size_t bytes = 0;             // crossed the board's line, both ways
  std::chrono::duration<double> seconds{};
};

// The identification as the summary shows it: "Vessa / Juvrel A", with "?"
// for a CPU or board type the board named but this program does not know.
std::string summary_identification(const BoardInfo& info);

// The line of an error's text the summary shows: its first line that is not
// blank (some messages begin with empty lines), without the spaces and
// carriage returns at its ends; empty when every line is blank.
std::string error_headline(std::string_view text);

// The board's row of the summary, from how its run ended.
BoardResult board_result(std::string name, const RunOutcome& outcome,
                         std::chrono::duration<double> seconds);

// What every board of the run shares, unchanged while the boards run.
struct RackSetup {
  const Options& options;
  const std::optional<WireAddress>& address;
  const std::optional<Bytes>& converted;  // the program in another format, converted
  LineWriter& writer;
  Env& env;           // the run's: its out and err take the boards' lines
  std::ostream& out;  // where the boards' output lines go (env.out(), or err with -o -)
  JsonLines* events = nullptr;  // --json: every board's events, each with its name
};

class BoardRun {
 public:
  // `name` is the board's name in its lines and its result; `device` the -d
  // text it runs on (a path, a usb: name with its serial number, a port on
  // another machine); `progress` its line of the run's progress block, if any.
  BoardRun(const RackSetup& setup, std::string name, std::string device,
           StatusLine* progress = nullptr);

  void run(std::stop_token stop);
  const BoardResult& result() const { return result_; }

 private:
  const RackSetup& setup_;
  std::string device_;
  StatusLine* progress_;
  BoardResult result_;
};

}  // namespace qor
