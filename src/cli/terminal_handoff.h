// The hand-off from the run to the terminal: the terminal's settings taken
// from the command line, checked right after it, and the terminal run on the
// run's open port.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "base/output.h"
#include "cli/reupload.h"
#include "port/serial_port.h"
#include "run/options.h"
#include "sys/env.h"
#include "sys/file_watcher.h"
#include "terminal/terminal_log.h"
#include "terminal/terminal_settings.h"

namespace qor {

TerminalSettings terminal_settings(const Options& options);

// Refuses terminal settings that would only fail once the terminal starts:
// with --terminal, a filter name the table does not hold or an encoding the
// lookup does not know ends the run with a one-line error on standard error
// and status 1 (RunError). Called right after the command line is checked.
void check_terminal_options(const Options& options);

// The --log file, opened for appending when the terminal will run with one;
// nullptr otherwise. A file that cannot be opened ends the run with a
// one-line error and status 1 (RunError).
std::unique_ptr<TerminalLog> open_terminal_log(const Options& options);

// Runs the terminal on the open port until the user leaves it (or the port
// fails, which ends the run with status 1 after the terminal's message and
// exit line; with --reconnect it waits for the port to come back instead,
// taking new ports from `env`). Ends the run with status 1 when standard input is
// not a terminal. Received data also goes to `log` when there is one. With a
// `reupload` (--watch), the terminal lends it the port on Ctrl+R and whenever
// the program file has changed and settled (when a `watcher` is given).
//
// Scripted (--expect, --fail, --send, --timeout): without a terminal on
// standard input, or with --json, no keys are read and the board's text goes
// to standard output (standard error with --json). The session ends when
// every --expect has matched ("All --expect patterns matched"), at a --fail
// match (RunError, kind fail_pattern), or at the timeout (RunError, kind
// timed_out, while an --expect waits); a --send after the last --expect that
// the board does not take within the terminal's grace for it fails it too
// (RunError, kind timed_out), and a port that fails, with its message kept
// for --json (kind port). `events` gets an `expect` event per match.
void run_terminal(SerialPort& port, const Options& options, Env& env,
                  std::unique_ptr<TerminalLog> log = nullptr, Reupload reupload = {},
                  std::unique_ptr<FileWatcher> watcher = nullptr, Output* events = nullptr);

}  // namespace qor
