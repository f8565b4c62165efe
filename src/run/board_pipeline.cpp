#include "run/board_pipeline.h"

#include <fmt/format.h>

#include "base/run_error.h"
#include "link/port_loss.h"
#include "ports/abandonable.h"
#include "ports/named_port.h"
#include "program/program_file.h"
#include "report/run_events.h"
#include "run/board_steps.h"
#include "run/operation_arguments.h"

namespace qor {
namespace {

RunOutcome failure(int own_status, FailureKind kind, std::string text, bool strict) {
  RunOutcome outcome;
  outcome.status = run_status(own_status, kind, strict);
  outcome.failed = own_status != 0 || kind != FailureKind::other;
  outcome.kind = kind;
  outcome.text = std::move(text);
  return outcome;
}

// The steps from the file to the closed port; what ends them is raised.
void board_run_steps(const BoardJob& job, const BoardTarget& target, Output& out, Env& env,
                     const PortTail& tail, std::optional<BoardInfo>& identified) {
  const Options& options = job.options;
  // The file a read is saved to is created now (under a temporary name), so
  // one that cannot be created is refused before the port is touched.
  std::optional<ReplacingFile> made;
  if (target.output_name) made.emplace(*target.output_name);
  ReplacingFile* output = made ? &*made : target.output;

  // A usb: name becomes its port's path; --wait waits for the port.
  const auto wait_end = options.wait ? std::optional(env.now() + *options.wait) : std::nullopt;
  const PortName name = named_port(target.device, options.wait, env);
  const std::string& device = name.text;
  if (tail.before_open) tail.before_open();

  auto port = open_run_port(name, options, out, env, wait_end);
  try {
    if (!options.attach) {
      report_raised_reply_gap(*port, options, out);
      board_steps(
          *port, options, job.address,
          [&] {
            return options.filename
                       ? load_program(*options.filename, program_use(options), job.converted)
                       : Bytes{};
          },
          output, out, env, &identified);
    }
    if (tail.after_steps) tail.after_steps(*port);
  } catch (const PortError& error) {
    // A port fault outside the link's exchanges (the reset pulse, the
    // terminal's start): one line naming the port.
    if (ends_run(error)) throw RunError(port_loss_message(device, error), FailureKind::port);
    throw;
  }
  port->close();
}

}  // namespace

int run_status(int own_status, FailureKind kind, bool strict) {
  const bool failed = own_status != 0 || kind != FailureKind::other;
  return strict && failed ? strict_status(kind) : own_status;
}

RunOutcome ended_outcome(std::exception_ptr end, bool strict, Output& out, std::ostream& err) {
  try {
    std::rethrow_exception(end);
  } catch (const RunError& error) {
    print_run_error(error, out, err);
    return failure(error.status(), error.kind(), error.text(), strict);
  } catch (const Abandoned& stopped) {
    // Ctrl+C stopped a board of several: it says whether its upload was cut
    // short.
    out.finish();
    const bool cut_short = !stopped.notice().empty();
    if (cut_short) err << stopped.notice() << std::flush;
    RunOutcome outcome = failure(130, FailureKind::interrupted,
                                 cut_short ? stopped.notice() : "interrupted", strict);
    outcome.interrupted = true;
    outcome.upload_cut_short = cut_short;
    return outcome;
  } catch (const std::exception& error) {
    // A failure nothing on the way expected (a console that cannot be
    // switched, memory running out): one line, never an abort.
    out.finish();
    const std::string text = fmt::format("Error: {}", error.what());
    err << text << '\n' << std::flush;
    return failure(1, FailureKind::other, text, strict);
  } catch (...) {
    out.finish();
    err << "Error: unknown failure\n" << std::flush;
    return failure(1, FailureKind::other, "Error: unknown failure", strict);
  }
}

RunEvent run_start_event(const Options& options, const std::optional<std::string>& port) {
  return start_event(RunStart{.port = port,
                              .baudrate = options.baudrate,
                              .mode = options.mode_given
                                          ? std::optional<std::string>(options.mode_text)
                                          : std::nullopt,
                              .file = options.filename});
}

RunEvent run_result_event(const RunOutcome& outcome, std::chrono::nanoseconds taken) {
  std::optional<RunFailure> failed;
  if (outcome.failed) failed = RunFailure{outcome.kind, outcome.text};
  return result_event(outcome.status, taken, failed);
}

RunOutcome run_board(const BoardJob& job, const BoardTarget& target, Output& out, Env& env,
                     std::ostream& err, const PortTail& tail) {
  std::optional<BoardInfo> identified;
  RunOutcome outcome;
  try {
    board_run_steps(job, target, out, env, tail, identified);
  } catch (...) {
    outcome = ended_outcome(std::current_exception(), job.options.strict, out, err);
  }
  outcome.identified = std::move(identified);
  return outcome;
}

}  // namespace qor
