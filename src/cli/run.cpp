// One run of the uploader, top to bottom. Each step calls into the folder
// that owns it; an error that ends the run raises RunError, which
// run_uploader() prints and turns into the exit status.
#include "cli/run.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/output.h"
#include "base/run_error.h"
#include "cli/reupload.h"
#include "cli/terminal_handoff.h"
#include "link/device_commands.h"
#include "link/identify.h"
#include "link/missing_arguments.h"
#include "link/port_loss.h"
#include "link/qor_serial.h"
#include "link/reply_ending.h"
#include "port/line_frame.h"
#include "port/port_open_error.h"
#include "port/serial_port.h"
#include "ports/named_port.h"
#include "ports/open_port.h"
#include "ports/port_listing.h"
#include "ports/port_scheme.h"
#include "ports/port_select.h"
#include "program/program_file.h"
#include "rack/rack_run.h"
#include "report/json_lines.h"
#include "report/run_events.h"
#include "run/address.h"
#include "run/board_steps.h"
#include "run/operation_arguments.h"
#include "run/operations.h"
#include "run/options.h"
#include "run/run_start.h"
#include "settings/settings.h"
#include "sys/file_watcher.h"
#include "sys/interrupt_last_line.h"
#include "sys/interrupt_watch.h"
#include "upload/replacing_file.h"
#include "upload/write_timeout.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view BANNER = "#=#=#=#=#=#=# QOR Uploader #=#=#=#=#=#=#=#=#=#=#";
// Whether a read is saved to standard output: -o -, or a name for the file
// standard output goes to (/dev/stdout).
bool saves_to_standard_output(std::span<const std::string> args, std::size_t whole) {
  const std::optional<std::string> file = output_file(args, whole);
  return file && (*file == "-" || is_standard_output(*file));
}

// --json is known before the command line is parsed, so that even a usage
// error ends with the result event; the last of --json and --no-json counts.
bool asks_for_json(std::span<const std::string> args) {
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--json") json = true;
    if (arg == "--no-json") json = false;
  }
  return json;
}

std::optional<WireAddress> checked_address(const Options& options) {
  if (!options.address) return std::nullopt;
  auto address = convert_address(*options.address);
  if (!address) end_run(fmt::format("Error: {}", INVALID_ADDRESS), FailureKind::other);
  return address;
}

void run(std::span<const std::string> args, const RunSettings* settings,
         const RunError* settings_error, Output& out, Env& env, JsonLines* events, bool* strict,
         int* end_signal) {
  // The banner comes before everything, the help and usage errors included.
  out.line(BANNER);
  if (settings_error) throw *settings_error;

  // The command line, with the settings files' arguments before it.
  Options options = parse_command_line(args, out.stream(), settings ? settings->file_arguments : 0);
  // --show-config refuses what the run would refuse, and shows what it does.
  check_options(options, env.err());
  check_terminal_options(options);
  if (options.show_config) {
    print_settings(*settings, options, out.stream());
    return;
  }
  *strict = options.strict;
  if (!options.list && !options.several_boards()) out.event(start_event(run_start(options, options.device)));
  if (options.list) {
    list_serial_ports(out, env);
    return;
  }
  if (auto error = operation_argument_error(options)) end_run(*error, FailureKind::other);

  // The file a read is saved to is created now (under a temporary name), so
  // one that cannot be created is refused before the port is touched.
  std::optional<ReplacingFile> output;
  // Several boards have a file each, made by each board's run.
  if (options.output && !options.several_boards()) output.emplace(*options.output);

  // A program in another format is converted now, before a port is chosen or
  // opened, so a fault in it leaves the line untouched; it is loaded below.
  std::optional<Bytes> converted;
  if (options.filename) converted = convert_program(*options.filename);

  // Several boards: each runs on its own thread, then the summary.
  if (options.several_boards()) {
    const RackOutcome outcome =
        run_rack(options, checked_address(options), converted, out, env, events);
    *end_signal = outcome.end_signal;
    if (outcome.status != 0)
      throw RunError::reported(outcome.text, outcome.kind).with_status(outcome.status);
    return;
  }

  // Port choice when none was named; the prompt goes to standard error when
  // the user sits at a terminal.
  const bool at_terminal = env.is_terminal(StdStream::input) && env.is_terminal(StdStream::output);
  std::string device = options.device ? *options.device
                                      : choose_port(serial_ports(env), out, env.in(),
                                                    at_terminal ? &env.err() : nullptr);

  // The address is checked in every run where it is given.
  const std::optional<WireAddress> address = checked_address(options);

  // The terminal's log file is opened before the port, so that a file that
  // cannot be written ends the run before anything is sent.
  auto log = open_terminal_log(options);

  // A usb: name becomes its port's path; --wait waits for the port.
  const auto wait_end =
      options.wait ? std::optional(env.now() + *options.wait) : std::nullopt;
  device = named_port(device, options.wait, env);

  // With --watch, the file is watched from before it is read, so that no
  // change goes unseen.
  std::unique_ptr<FileWatcher> watcher;
  if (options.watch) watcher = make_file_watcher(*options.filename);

  // The port, then the steps on it.
  auto port = open_run_port(device, options, out, env, wait_end);
  try {
    if (options.attach) {
      // Straight to the terminal: a board running its program is left alone.
      run_terminal(*port, options, env, std::move(log), {}, nullptr, &out);
      port->close();
      return;
    }
    report_raised_reply_gap(*port, options, out);
    board_steps(
        *port, options, address,
        [&] {
          return options.filename ? load_program(*options.filename, program_use(options), converted)
                                  : Bytes{};
        },
        output ? &*output : nullptr, out, env);

    // The terminal, on the same port; with --watch it runs the steps again
    // with the file read anew, which is refused before anything is sent when
    // it is broken.
    if (options.terminal) {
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
      run_terminal(*port, options, env, std::move(log), std::move(reupload), std::move(watcher),
                   &out);
    }
  } catch (const PortError& error) {
    // A port fault outside the link's exchanges (the reset pulse, the
    // terminal's start): one line naming the port.
    if (ends_run(error)) throw RunError(port_loss_message(device, error), FailureKind::port);
    throw;
  }

  port->close();
}

}  // namespace

int run_uploader(std::span<const std::string> command_line, Env& env) {
  const auto start = env.now();
  // The settings files' arguments go before the command line's; a fault in
  // a file is told after the banner.
  std::optional<RunSettings> settings;
  std::optional<RunError> settings_error;
  // A file at fault that asks for --json still gets its result line.
  bool files_ask_for_json = false;
  try {
    settings = resolve_settings(command_line, env.settings_places(), &files_ask_for_json);
  } catch (const RunError& error) {
    settings_error = error;
  }
  const std::span<const std::string> args = settings ? settings->arguments : command_line;
  // Standard output carries the saved bytes, or with --json the events,
  // then: the run's messages, the banner first, go to standard error, so
  // that the two never mix.
  const bool json = asks_for_json(args) || (settings_error && files_ask_for_json);
  const std::size_t whole = settings ? settings->file_arguments : 0;
  Output out(json || saves_to_standard_output(args, whole) ? env.err() : env.out());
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
  int status = 0;
  std::optional<RunFailure> failure;
  try {
    run(args, settings ? &*settings : nullptr, settings_error ? &*settings_error : nullptr, out,
        env, events ? &*events : nullptr, &strict, &end_signal);
  } catch (const RunError& error) {
    print_run_error(error, out, env.err());
    status = error.status();
    // --strict: every failure its kind's status (a refusal the run on its
    // own ends with 0, no port found, among them).
    if (strict && (status != 0 || error.kind() != FailureKind::other))
      status = strict_status(error.kind());
    if (status != 0 || error.kind() != FailureKind::other)
      failure = RunFailure{error.kind(), error.text()};
  } catch (const std::exception& error) {
    // A failure nothing on the way expected (a console that cannot be
    // switched, memory running out): one line, never an abort.
    out.finish();
    env.err() << fmt::format("Error: {}\n", error.what()) << std::flush;
    status = 1;
    failure = RunFailure{FailureKind::other, fmt::format("Error: {}", error.what())};
  } catch (...) {
    out.finish();
    env.err() << "Error: unknown failure\n" << std::flush;
    status = 1;
    failure = RunFailure{FailureKind::other, "Error: unknown failure"};
  }
  out.finish();
  // One result line, ever: an interrupt from now on waits for this one
  // rather than write its own, unless it has written it already.
  if (!last_line || last_line->claim()) out.event(result_event(status, env.now() - start, failure));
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
