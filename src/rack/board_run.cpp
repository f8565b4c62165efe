/*
 * Takes one board through its run and turns the way it ends into a BoardResult. run() sets up the
 * board's prefixed streams, environment and output, then calls steps(), which resolves the port
 * name, opens the port and hands over to board_steps. Each catch block records its failure through
 * one helper. The code after them runs for success and failure alike: it finishes the lines, fills
 * in the totals and emits the result event last.
 */
#include "rack/board_run.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/output.h"
#include "base/run_error.h"
#include "link/port_loss.h"
#include "ports/abandonable.h"
#include "ports/named_port.h"
#include "program/program_file.h"
#include "report/run_events.h"
#include "run/board_env.h"
#include "run/board_file_name.h"
#include "run/board_steps.h"
#include "run/operation_arguments.h"
#include "run/run_start.h"
#include "upload/replacing_file.h"

namespace qor {
namespace {

}  // namespace

std::string summary_identification(const BoardInfo& info) {
  const std::string board = info.board_text();
  return fmt::format("{} / {}", info.cpu.empty() ? "?" : info.cpu, board.empty() ? "?" : board);
}

// Takes one line off the front per pass until one has text: "\n\nError: x\r\nmore" drops two empty
// lines and gives "Error: x". The std::min covers a last line without '\n', where size + 1 would
// step past the end.
std::string error_headline(std::string_view text) {
  constexpr std::string_view BLANK = " \t\r";
  while (!text.empty()) {
    std::string_view line = text.substr(0, text.find('\n'));
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    const auto first = line.find_first_not_of(BLANK);
    if (first == std::string_view::npos) continue;
    line = line.substr(0, line.find_last_not_of(BLANK) + 1);
    return std::string(line);
  }
  return {};
}

BoardRun::BoardRun(const RackSetup& setup, std::string name, std::string device,
                   StatusLine* progress)
    : setup_(setup), device_(std::move(device)), progress_(progress) {
  result_.name = std::move(name);
}

void BoardRun::steps(Env& env, Output& out) {
  const Options& options = setup_.options;
  std::optional<ReplacingFile> output;
  if (options.output) output.emplace(board_file_name(*options.output, result_.name));
  // The deadline is fixed before the port name is resolved, so time spent in named_port counts
  // against the wait that open_run_port is given.
  const auto wait_end =
      options.wait ? std::optional(env.now() + *options.wait) : std::nullopt;
  const PortName port_name = named_port(device_, options.wait, env);
  const std::string& device = port_name.text;
  auto port = open_run_port(port_name, options, out, env, wait_end);
  try {
    report_raised_reply_gap(*port, options, out);
    // The program is passed as a callable, so it is loaded only if and when board_steps asks for
    // it; without a filename it yields no bytes.
    board_steps(
        *port, options, setup_.address,
        [&] {
          return options.filename
                     ? load_program(*options.filename, program_use(options), setup_.converted)
                     : Bytes{};
        },
        output ? &*output : nullptr, out, env, &identified_);
  } catch (const PortError& error) {
    // Port errors that end the run become a RunError naming the resolved port, not the -d text.
    // Others pass on unchanged to the handlers in run().
    if (ends_run(error)) throw RunError(port_loss_message(device, error), FailureKind::port);
    throw;
  }
  port->close();
}

void BoardRun::run(std::stop_token stop) {
  const std::string prefix = fmt::format("[{}] ", result_.name);
  LinePrefixStream out_lines(setup_.writer, setup_.out, prefix);
  LinePrefixStream err_lines(setup_.writer, setup_.env.err(), prefix);
  BoardEnv env(setup_.env, out_lines, err_lines, stop, progress_);
  Output out(out_lines);
  std::optional<BoardEvents> events;
  if (setup_.events) {
    events.emplace(*setup_.events, result_.name);
    out.set_events(&*events);
  }
  out.event(start_event(run_start(setup_.options, device_)));
  const auto start = setup_.env.now();
  // The headline must be taken first, because the last line moves the text away.
  const auto fail = [this](FailureKind kind, std::string text) {
    result_.error = error_headline(text);
    result_.kind = kind;
    result_.error_text = std::move(text);
  };
  try {
    steps(env, out);
  } catch (const RunError& error) {
    print_run_error(error, out, err_lines);
    fail(error.kind(), error.text());
  } catch (const Abandoned& stopped) {
    // Ctrl+C: the board says whether its upload was cut short.
    out.finish();
    result_.interrupted = true;
    result_.upload_cut_short = !stopped.notice().empty();
    if (result_.upload_cut_short) err_lines << stopped.notice();
    fail(FailureKind::interrupted, result_.upload_cut_short ? stopped.notice() : "interrupted");
    // Replaces the headline that fail() took from the notice, so the short error is the same
    // whether or not an upload was cut; error_text keeps the notice.
    result_.error = "interrupted";
  } catch (const std::exception& error) {
    out.finish();
    err_lines << fmt::format("Error: {}\n", error.what());
    fail(FailureKind::other, fmt::format("Error: {}", error.what()));
  }
  out.finish();
  out_lines.finish();
  err_lines.finish();
  result_.bytes = env.bytes();
  // Also reached after a failure, so a board that was identified and failed later still shows what
  // it is.
  if (identified_) result_.identification = summary_identification(*identified_);
  result_.seconds = setup_.env.now() - start;
  if (out.wants_events()) {
    std::optional<RunFailure> failure;
    // The event carries the whole error text, not the one-line headline kept for the summary.
    if (result_.error) failure = RunFailure{result_.kind, result_.error_text};
    out.event(result_event(board_status(result_, setup_.options.strict),
                           std::chrono::duration_cast<std::chrono::nanoseconds>(result_.seconds),
                           failure));
  }
}

// Interruption is tested before strict, so it gives 130 in both modes.
int board_status(const BoardResult& result, bool strict) {
  if (!result.error) return 0;
  if (result.interrupted) return 130;
  return strict ? strict_status(result.kind) : 1;
}

}  // namespace qor
