// A run on several boards at once (several -d, or --all): every board runs
// the whole run (rack/board_run.h) on a thread of its own, and the run's
// thread joins them. Then a summary, one row per board: its name, its
// identification, its result ("ok" or the first error's text), the bytes on
// its line and its time.
//
// The boards share nothing that changes but the one line writer, so their
// lines never mix; one board's failure (a port missing, a board that stops
// answering, a verify mismatch) neither stops nor slows the others. Ctrl+C
// stops every board (sys/interrupt_watch.h): each says whether its upload
// was cut short.
//
// The boards are the -d texts in order; with --all, the usb: or usb-path:
// name gives every port it matches (every_board_of()). A usb: name with a
// serial number names its board by that number.
// A board named twice, two boards whose -o files would be one, or --all
// matching nothing end the run before any board starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/failure_kind.h"
#include "base/output.h"
#include "link/wire_address.h"
#include "port/port_details.h"
#include "rack/board_run.h"
#include "report/json_lines.h"
#include "run/options.h"
#include "sys/env.h"

namespace qor {

// How the run on all the boards ended. The status is 0 when every board
// succeeded, 130 when interrupted, else 1; with --strict, when every board
// that failed failed the same way, that kind's status. The kind is the
// failed boards' common kind (else other), and the text says how many failed.
//
// Ctrl+C ends the run with the summary and status 130. A request to end from
// outside (SIGTERM from timeout(1) or a cancelled CI job, SIGHUP) stops the
// boards as Ctrl+C does, and the program then ends by that signal
// (end_signal), once the run has said how it ended.
struct RackOutcome {
  int status = 0;
  FailureKind kind = FailureKind::other;
  std::string text;
  int end_signal = 0;  // the signal to end the program by; 0: none
};

// `out` takes the boards' output lines and the summary; with --json its
// events go to the run's JsonLines, each board's with its name.
RackOutcome run_rack(const Options& options, const std::optional<WireAddress>& address,
                     const std::optional<Bytes>& converted, Output& out, Env& env,
                     JsonLines* events = nullptr);

// The outcome of the boards' results.
RackOutcome rack_outcome(const std::vector<BoardResult>& results, bool interrupted, bool strict);

// One board of the run: its name (its lines' prefix, its summary row, the
// {name} of -o) and the -d text that opens it.
struct RackBoard {
  std::string name;
  std::string device;
  bool operator==(const RackBoard&) const = default;
};

// The boards --all takes for `device` among `ports`: every port a usb: name
// matches, named by its USB serial number (its path when it has none; the
// serial number and "-if" with the two-digit interface number, "FT2DUAL-if01",
// when the ports of a multi-port chip share the number); every port a
// usb-path: name finds, named by its place ("usb-path:1-6:1.1"). A name that
// is not well formed or matches nothing ends the run (RunError, status 1).
std::vector<RackBoard> every_board_of(const std::string& device,
                                      const std::vector<PortDetails>& ports);

// The summary's lines, each with its line end.
std::string rack_summary(const std::vector<BoardResult>& results);

}  // namespace qor
