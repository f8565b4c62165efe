// One run of the uploader, top to bottom. Each step calls into the folder
// that owns it; an error that ends the run raises RunError. Once the board's
// run (run/board_pipeline.h) has begun, it prints what ended it and says how
// the run ended; before, run_uploader() does so through the same function
// (ended_outcome()). Either way the outcome gives the exit status and the
// result event.
#include "cli/run.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/output.h"
#include "base/run_error.h"
#include "cli/reupload.h"
#include "cli/terminal_handoff.h"
#include "port/serial_port.h"
#include "ports/port_listing.h"
#include "ports/port_select.h"
#include "program/program_file.h"
#include "rack/rack_run.h"
#include "report/json_lines.h"
#include "report/run_events.h"
#include "run/board_pipeline.h"
#include "run/board_steps.h"
#include "run/operation_arguments.h"
#include "run/options.h"
#include "run/run_arguments.h"
#include "run/run_checks.h"
#include "settings/settings.h"
#include "sys/file_watcher.h"
#include "sys/interrupt_last_line.h"
#include "sys/interrupt_watch.h"
#include "upload/replacing_file.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view BANNER = "#=#=#=#=#=#=# QOR Uploader #=#=#=#=#=#=#=#=#=#=#";
// Whether a read is saved to standard output: -o -, or a name for the file
// standard output goes to (/dev/stdout).
bool saves_to_standard_output(const RunArguments& arguments) {
  const std::optional<std::string> file = arguments.value("output");
  return file && (*file == "-" || is_standard_output(*file));
}

// The run after its command line: what it settles before any port is
// opened or any board's thread started, then the board's run, or the boards'.
// What ends the run before a board's run is raised; the board's run says how
// it ended.
RunOutcome run(const RunArguments& arguments, const RunSettings* settings,
               const RunError* settings_error, Output& out, Env& env, JsonLines* events,
               bool* strict, int* end_signal) {
  // The banner comes before everything, the help and usage errors included.
  out.line(BANNER);
  if (settings_error) throw *settings_error;

  // The command line, with the settings files' uses before it, applied once.
  Options options = apply_arguments(arguments, out.stream());
  // --show-config refuses what the run would refuse, and shows what it does.
  check_options(options, env.err());
  check_terminal_options(options);
  if (options.show_config) {
    print_settings(*settings, options, out.stream());
    return {};
  }
  *strict = options.strict;
  const bool several = options.several_boards();
  if (!options.list && !several) out.event(run_start_event(options, options.device));
  if (options.list) {
    list_serial_ports(out, env);
    return {};
  }
  check_mode_arguments(options);

  // The file a read is saved to is created now (under a temporary name), so
  // one that cannot be created is refused before the port is touched.
  std::optional<ReplacingFile> output;
  // Several boards have a file each, made by each board's run.
  if (options.output && !several) output.emplace(*options.output);

  // A program in another format is converted now, before a port is chosen or
  // opened, so a fault in it leaves the line untouched; it is loaded below.
  std::optional<Bytes> converted;
  if (options.filename) converted = convert_program(*options.filename);

  // Port choice when none was named; the prompt goes to standard error when
  // the user sits at a terminal.
  std::string device;
  if (!several) {
    const bool at_terminal =
        env.is_terminal(StdStream::input) && env.is_terminal(StdStream::output);
    device = options.device ? *options.device
                            : choose_port(serial_ports(env), out, env.in(),
                                          at_terminal ? &env.err() : nullptr);
  }

  // The address is checked in every run where it is given.
  const std::optional<WireAddress> address = checked_address(options);

  // Several boards: each runs on its own thread, then the summary.
  if (several) {
    const RackOutcome rack = run_rack(options, address, converted, out, env, events);
    *end_signal = rack.end_signal;
    RunOutcome outcome;
    outcome.status = rack.status;
    outcome.failed = rack.status != 0 || rack.kind != FailureKind::other;
    outcome.kind = rack.kind;
    outcome.text = rack.text;
    outcome.interrupted = rack.kind == FailureKind::interrupted;
    return outcome;
  }

  // The terminal's log file is opened before the port, so that a file that
  // cannot be written ends the run before anything is sent.
  auto log = open_terminal_log(options);

  // With --watch, the file is watched from before it is read, so that no
  // change goes unseen.
  std::unique_ptr<FileWatcher> watcher;
  PortTail tail;
  if (options.watch)
    tail.before_open = [&] { watcher = make_file_watcher(*options.filename); };
  // The terminal, on the same port: with --attach straight away, a board
  // running its program left alone; else after the steps, and with --watch
  // it runs the steps again with the file read anew, which is refused before
  // anything is sent when it is broken.
  if (options.terminal) {
    tail.after_steps = [&](SerialPort& port) {
      if (options.attach) {
        run_terminal(port, options, env, std::move(log), {}, nullptr, &out);
        return;
      }
      out.drop_pending();
      Reupload reupload;
      if (options.watch) {
        reupload = make_reupload(
            *options.filename, env, [&](SerialPort& lent, Output& lent_out, Env& lent_env) {
              const std::string& file = *options.filename;
              const Bytes program = load_program(file, program_use(options), convert_program(file));
              board_steps(
                  lent, options, address, [&] { return program; }, nullptr, lent_out, lent_env);
            });
      }
      run_terminal(port, options, env, std::move(log), std::move(reupload), std::move(watcher),
                   &out);
    };
  }
  BoardTarget target;
  target.device = std::move(device);
  target.output = output ? &*output : nullptr;
  return run_board({options, address, converted}, target, out, env, env.err(), tail);
}

}  // namespace

int run_uploader(std::span<const std::string> command_line, Env& env) {
  const auto start = env.now();
  // The command line is read once; the settings files' uses go before its
  // own; a fault in a file is told after the banner.
  const RunArguments line = read_command_line(command_line);
  std::optional<RunSettings> settings;
  std::optional<RunError> settings_error;
  // A file at fault that asks for --json still gets its result line.
  bool files_ask_for_json = false;
  try {
    settings = resolve_settings(line, env.settings_places(), &files_ask_for_json);
  } catch (const RunError& error) {
    settings_error = error;
  }
  const RunArguments& arguments = settings ? settings->arguments : line;
  // Standard output carries the saved bytes, or with --json the events,
  // then: the run's messages, the banner first, go to standard error, so
  // that the two never mix. Both are asked of the arguments as read; --json
  // also of the words after a fault, so that even a usage error ends with
  // the result event; the last of --json and --no-json counts.
  const bool json = arguments.asks_for_json() || (settings_error && files_ask_for_json);
  Output out(json || saves_to_standard_output(arguments) ? env.err() : env.out());
  std::optional<JsonLines> events;
  // Ctrl+C ends the program by the signal; with --json it writes the
  // result line first.
  std::optional<InterruptLastLine> last_line;
  if (json) {
    events.emplace(env);
    out.set_events(&*events);
    last_line.emplace(interrupted_result_head(), interrupted_result_tail(),
                      std::chrono::steady_clock::now());
    events->on_line_open([&last_line](bool open) { last_line->line_open(open); });
  }
  bool strict = false;
  int end_signal = 0;
  RunOutcome outcome;
  try {
    outcome = run(arguments, settings ? &*settings : nullptr,
                  settings_error ? &*settings_error : nullptr, out, env,
                  events ? &*events : nullptr, &strict, &end_signal);
  } catch (...) {
    outcome = ended_outcome(std::current_exception(), strict, out, env.err());
  }
  int status = outcome.status;
  out.finish();
  // One result line, ever: an interrupt from now on waits for this one
  // rather than write its own, unless it has written it already.
  if (!last_line || last_line->claim()) out.event(run_result_event(outcome, env.now() - start));
  // Output that could not be written (a full disk, a closed pipe) is lost:
  // say so rather than end as if the dump had been saved.
  env.out().flush();
  if (!env.out()) {
    env.err() << "Error: writing to standard output failed\n";
    if (status == 0) status = 1;
  }
  env.err().flush();
  // SIGTERM or SIGHUP stopped the boards: the program ends by it, as it
  // would have on one board.
  if (end_signal != 0) end_by_signal(end_signal);
  return status;
}

}  // namespace qor
