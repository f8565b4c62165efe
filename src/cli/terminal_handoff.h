// The hand-off from the run to the terminal: the terminal's settings taken
// from the command line, checked right after it, and the terminal run on the
// run's open port.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "cli/file_watcher.h"
#include "cli/options.h"
#include "port/env.h"
#include "port/serial_port.h"
#include "terminal/terminal_settings.h"

namespace qor {

TerminalSettings terminal_settings(const Options& options);

// Refuses terminal settings that would only fail once the terminal starts:
// with --terminal, a filter name the table does not hold or an encoding the
// lookup does not know ends the run with a one-line error on standard error
// and status 1 (RunError). Called right after the command line is checked.
void check_terminal_options(const Options& options);

// Runs the terminal on the open port until the user leaves it (or the port
// fails). Ends the run with status 1 when standard input is not a terminal.
// With a `reupload` (--watch), the terminal lends it the port on Ctrl+R and,
// when a `watcher` is given, whenever the file has changed and settled.
void run_terminal(SerialPort& port, const Options& options, Env& env,
                  std::function<void(std::stop_token)> reupload = {},
                  std::unique_ptr<FileWatcher> watcher = nullptr);

}  // namespace qor
