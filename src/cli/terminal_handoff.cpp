#include "cli/terminal_handoff.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "base/run_error.h"
#include "cli/program_watch.h"
#include "console/headless_console.h"
#include "ports/open_port.h"
#include "ports/port_scheme.h"
#include "ports/reconnecting_port.h"
#include "terminal/serial_terminal.h"
#include "text/key_description.h"

namespace qor {

TerminalSettings terminal_settings(const Options& options) {
  TerminalSettings settings;
  settings.echo = options.echo;
  settings.raw = options.raw;
  settings.encoding = options.serial_port_encoding;
  settings.filters = options.filter;
  settings.eol = options.eol;
  settings.exit_character = static_cast<char32_t>(options.exit_char);
  settings.menu_character = static_cast<char32_t>(options.menu_char);
  settings.timestamps = options.timestamps;
  settings.reset = options.reset;
  return settings;
}

void check_terminal_options(const Options& options) {
  if (!options.terminal) return;
  for (const std::string& name : options.filter) {
    if (find_transformation(name) == nullptr)
      throw RunError(fmt::format("Error: unknown filter: {} (-f help lists the filters)", name),
                     FailureKind::other, MessageStream::error);
  }
  const std::string& encoding = options.serial_port_encoding;
  try {
    make_decoder(encoding);
    make_encoder(encoding);
  } catch (const UnknownEncoding&) {
    throw RunError(fmt::format("Error: unknown encoding: {}", encoding), FailureKind::other,
                   MessageStream::error);
  } catch (const EncodingError& error) {
    throw RunError(fmt::format("Error: encoding {} cannot be used: {}", encoding, error.what()),
                   FailureKind::other, MessageStream::error);
  }
}

std::unique_ptr<TerminalLog> open_terminal_log(const Options& options) {
  if (!options.terminal || !options.log) return nullptr;
  try {
    return std::make_unique<TerminalLog>(*options.log);
  } catch (const LogError& error) {
    throw RunError(fmt::format("Error: cannot open log file {}: {}", *options.log, error.what()),
                   FailureKind::other, MessageStream::error);
  }
}

namespace {

// "10", "2.5": the --timeout as the user wrote it, near enough.
std::string seconds_text(std::chrono::milliseconds length) {
  if (length.count() % 1000 == 0) return std::to_string(length.count() / 1000);
  return fmt::format("{:g}", static_cast<double>(length.count()) / 1000);
}

// How a scripted session ended, said in one last line on standard error; an
// end that fails the run is its RunError instead.
struct ScriptEnd {
  std::optional<ScriptOutcome> outcome;
  bool timed_out = false;
  std::optional<Bytes> unsent;  // a send the board did not take once it passed
};

void report_script_end(const ScriptEnd& end, const TerminalScript& script,
                       const Options& options, std::ostream& err) {
  if (end.outcome && end.outcome->kind == ScriptOutcome::Kind::broken)
    throw RunError(fmt::format("Error: the pattern {} could not be searched: {}",
                               end.outcome->pattern, end.outcome->line),
                   FailureKind::other, MessageStream::error);
  if (end.outcome && end.outcome->kind == ScriptOutcome::Kind::failed)
    throw RunError(fmt::format("Error: --fail pattern {} matched: {}", end.outcome->pattern,
                               end.outcome->line),
                   FailureKind::fail_pattern, MessageStream::error);
  // The script is not done while a send of it has not gone out.
  if (end.outcome && end.unsent)
    throw RunError(fmt::format("Error: the board did not take --send {} within {} s",
                               send_text(*end.unsent),
                               SerialTerminal::SCRIPT_SEND_GRACE.count()),
                   FailureKind::timed_out, MessageStream::error);
  if (end.outcome) {
    err << "All --expect patterns matched\n" << std::flush;
    return;
  }
  if (!end.timed_out) return;
  const std::string length = seconds_text(*options.timeout);
  if (const std::string pattern = script.awaited(); !pattern.empty())
    throw RunError(fmt::format("Error: timed out after {} s waiting for {}", length, pattern),
                   FailureKind::timed_out, MessageStream::error);
  err << (options.fail_patterns.empty()
              ? fmt::format("Ended after {} s\n", length)
              : fmt::format("Ended after {} s: no --fail pattern matched\n", length))
      << std::flush;
}

}  // namespace

void run_terminal(SerialPort& run_port, const Options& options, Env& env,
                  std::unique_ptr<TerminalLog> log, Reupload reupload,
                  std::unique_ptr<FileWatcher> watcher, Output* events) {
  // Keys come from standard input: without a terminal there, no console;
  // a scripted session then runs without one (and always with --json,
  // whose standard output is the events': the board's text goes to
  // standard error).
  std::unique_ptr<ConsoleBase> console;
  const bool scripted = options.scripted();
  if (scripted && (options.json || !env.is_terminal(StdStream::input))) {
    console = std::make_unique<HeadlessConsole>(options.json ? 2 : 1);
  } else {
    if (!env.is_terminal(StdStream::input))
      throw RunError(NotATerminal().what(), FailureKind::other, MessageStream::error);
    try {
      console = make_console();
    } catch (const NotATerminal& error) {
      throw RunError(error.what(), FailureKind::other, MessageStream::error);
    }
  }
  // With --reconnect the terminal works on a port that can be opened afresh
  // for the same path when the device comes back.
  std::unique_ptr<ReconnectingPort> reconnecting;
  if (options.reconnect) {
    reconnecting = std::make_unique<ReconnectingPort>(
        run_port, [&env, name = read_port_name(run_port.name())](std::string, LineSettings line) {
          return make_port(name, line, env);
        });
  }
  SerialPort& port = reconnecting ? *reconnecting : run_port;

  TerminalSettings settings = terminal_settings(options);
  settings.port_scheme = name_scheme(port.name()).value_or("");
  std::ostream& err = env.err();
  auto terminal = std::make_unique<SerialTerminal>(port, std::move(console), settings, err);
  terminal->set_log(std::move(log));
  if (reconnecting) {
    terminal->set_port_lost_handler(
        [waiting = reconnecting.get()](const std::function<bool()>& running) {
          return waiting->wait_for_return(running);
        });
  }

  if (!options.quiet) {
    const LineSettings& p = port.settings();
    err << fmt::format("--- Terminal on {}  {},{},{},{} ---\n", port.name(), p.baudrate, p.bytesize,
                       p.parity, p.stopbits)
        << fmt::format("--- Quit: {} | Menu: {} | Help: {} followed by {} ---\n",
                       key_description(settings.exit_character),
                       key_description(settings.menu_character),
                       key_description(settings.menu_character), key_description(8))
        << std::flush;
  }
  env.out().flush();  // what the uploader printed comes before the line's text

  if (reupload) {
    terminal->set_port_loan(
        {[&port, reupload = std::move(reupload)](std::stop_token stop) { reupload(port, stop); },
         "Upload the program file again"},
        options.filename ? reupload_notice(*options.filename) : "");
  }

  std::optional<TerminalScript> script;
  if (scripted) {
    script.emplace(options.script, options.fail_patterns);
    if (events && events->wants_events())
      script->on_matched(
          [events](std::size_t index, const std::string& pattern, const std::string& text) {
            events->event(RunEvent{events::expect::name}
                              .add(events::expect::index, index)
                              .add(events::expect::pattern, pattern)
                              .add(events::expect::text, text));
          });
    terminal->set_script(&*script);
  }

  ScriptEnd script_end;
  {
    // A change seen before the start is picked up once the terminal runs.
    std::optional<ProgramWatch> watch;
    if (watcher) watch.emplace(std::move(watcher), [&terminal] { terminal->request_port_loan(); });
    terminal->start();
    // The script ends the session once it is decided or its time is up.
    std::thread script_watch;
    if (script) {
      std::optional<std::chrono::steady_clock::time_point> deadline;
      if (options.timeout) deadline = std::chrono::steady_clock::now() + *options.timeout;
      script_watch = std::thread([&script, &script_end, &terminal, deadline] {
        script_end.outcome = script->wait(deadline);
        script_end.timed_out = !script_end.outcome && deadline &&
                               std::chrono::steady_clock::now() >= *deadline;
        if (script_end.outcome && script_end.outcome->kind == ScriptOutcome::Kind::passed)
          terminal->end_after_sends();
        else if (script_end.outcome || script_end.timed_out)
          terminal->end();
      });
    }
    terminal->join(true);
    if (script) {
      script->finish();
      script_watch.join();
    }
  }
  // A script's last lines come after all of the board's text, which with
  // --json shares standard error with them: the reader ends first.
  if (script) terminal->join();
  // The colour filter leaves the console's last colour set: back to the
  // default before anything else is written.
  if (std::find(settings.filters.begin(), settings.filters.end(), "colorize") !=
      settings.filters.end())
    (options.json ? err : env.out()) << "\x1b[0m" << std::flush;
  if (!options.quiet) err << "\n--- exit ---\n" << std::flush;
  terminal->join();
  terminal->close();
  const bool port_failed = terminal->port_failed();
  const std::string port_failure = terminal->port_failure();
  script_end.unsent = terminal->unsent();
  if (terminal->reader_stuck()) {
    // Its reader still blocks in a console write and uses the object; the
    // process ends shortly, so the object is kept until then.
    [[maybe_unused]] static SerialTerminal* kept = nullptr;
    kept = terminal.release();
    [[maybe_unused]] static ReconnectingPort* kept_port = nullptr;
    kept_port = reconnecting.release();
  }
  // A port that failed ended the terminal: its message is out, and the run
  // ends with status 1, unlike a user leaving with the exit key.
  // Its text is kept for --json.
  if (port_failed) throw RunError::reported(port_failure, FailureKind::port);
  if (script) report_script_end(script_end, *script, options, err);
}

}  // namespace qor
