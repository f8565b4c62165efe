/*
 * Settles the list of boards, runs one BoardRun per board on its own thread, and folds the results
 * into a table and a single outcome. rack_boards checks names and output files before any thread
 * exists. run_rack then polls for an interrupt while the threads work, passing it on through one
 * shared stop token. Results are read only after the joins, and in board order, so the summary
 * does not depend on which board ended first.
 */
#include "rack/rack_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "base/line_writer.h"
#include "base/run_error.h"
#include "port/port_details.h"
#include "ports/usb_place_name.h"
#include "ports/usb_port_name.h"
#include "rack/progress_block.h"
#include "run/board_file_name.h"
#include "sys/interrupt_watch.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// How often the joining thread looks for Ctrl+C.
constexpr auto INTERRUPT_POLL = 20ms;

using Board = RackBoard;

std::vector<Board> rack_boards(const Options& options) {
  std::vector<Board> boards;
  if (options.all) {
    boards = every_board_of(*options.device, serial_port_details());
  } else {
    for (const std::string& device : options.devices) {
      // A usb: name with a serial number is shown by that number alone; any other text, including
      // one that does not parse, serves as its own name. The device text is kept whole for opening
      // the port.
      const auto usb = names_usb_port(device) ? parse_usb_port_spec(device) : std::nullopt;
      boards.push_back({usb && usb->serial_number ? *usb->serial_number : device, device});
    }
  }
  // The -d texts' names were checked with the command line (run/run_checks.h);
  // the ports --all found may share a serial number. Two names may make one
  // file name.
  std::set<std::string> names;
  std::set<std::string> files;
  // insert().second is false when the value was already there, so the second board of a clashing
  // pair ends the run. File names are compared after board_file_name has built them, which catches
  // different names that give the same file.
  for (const Board& board : boards) {
    if (options.all && !names.insert(board.name).second)
      end_run(fmt::format("Error: the board {} is named more than once", board.name),
              FailureKind::other);
    if (options.output && !files.insert(board_file_name(*options.output, board.name)).second)
      end_run(fmt::format("Error: two boards would save to {}",
                          board_file_name(*options.output, board.name)),
              FailureKind::other);
  }
  return boards;
}

std::string result_text(const BoardResult& result) {
  if (result.interrupted)
    return result.upload_cut_short ? "interrupted: upload cut short" : "interrupted";
  return result.error ? *result.error : "ok";
}

}  // namespace

std::vector<RackBoard> every_board_of(const std::string& device,
                                      const std::vector<PortDetails>& ports) {
  std::vector<RackBoard> boards;
  if (names_usb_place(device)) {
    const auto wanted = parse_usb_place_spec(device);
    // Relies on end_run not returning, since wanted is dereferenced next. The same holds for the
    // port branch below.
    if (!wanted) end_run(*usb_place_error(device, {}), FailureKind::port);
    const auto matches = ports_at_place(*wanted, ports);
    if (matches.empty()) end_run(*usb_place_error(device, matches), FailureKind::port);
    for (const PortDetails& port : matches)
      boards.push_back({"usb-path:" + port.usb_path, port.path});
    return boards;
  }
  const auto wanted = parse_usb_port_spec(device);
  if (!wanted) end_run(*usb_port_error(device, {}), FailureKind::port);
  const auto matches = matching_ports(*wanted, ports);
  if (matches.empty()) end_run(*usb_port_error(device, matches), FailureKind::port);
  for (const PortDetails& port : matches) {
    const auto same_serial = [&](const PortDetails& other) {
      return other.serial_number == port.serial_number;
    };
    // The count includes the port itself, hence more than 1. Two ports with serial FT2DUAL and
    // interfaces 0 and 1 become FT2DUAL-if00 and FT2DUAL-if01. If they lack interface numbers they
    // keep equal names, which rack_boards then refuses.
    const bool shared = std::count_if(matches.begin(), matches.end(), same_serial) > 1;
    std::string name = port.serial_number.empty() ? port.path : port.serial_number;
    // The interfaces of a multi-port chip share its serial number.
    if (!port.serial_number.empty() && shared && port.interface_number)
      name += fmt::format("-if{:02}", *port.interface_number);
    boards.push_back({std::move(name), port.path});
  }
  return boards;
}

std::string rack_summary(const std::vector<BoardResult>& results) {
  std::vector<std::array<std::string, 5>> rows{
      {"BOARD", "IDENTIFICATION", "RESULT", "BYTES", "TIME"}};
  for (const BoardResult& result : results)
    rows.push_back({result.name, result.identification.empty() ? "-" : result.identification,
                    result_text(result), std::to_string(result.bytes),
                    fmt::format("{:.1f} s", result.seconds.count())});
  // Each column is as wide as its longest cell, the heading included, so every row has to be built
  // before the first is formatted.
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The numbers right-aligned, the last column unpadded.
      if (i > 0) line += "  ";
      if (i == 3)
        line += fmt::format("{:>{}}", row[i], widths[i]);
      else if (i + 1 == row.size())
        line += fmt::format("{:>{}}", row[i], widths[i]);
      else
        line += fmt::format("{:<{}}", row[i], widths[i]);
    }
    text += line + '\n';
  }
  return text;
}

RackOutcome run_rack(const Options& options, const std::optional<WireAddress>& address,
                     const std::optional<Bytes>& converted, Output& out, Env& env,
                     JsonLines* events) {
  const std::vector<Board> boards = rack_boards(options);
  LineWriter writer;
  // Each BoardRun keeps a reference to this, so it must outlive runs, as must the writer it refers
  // to.
  const RackSetup setup{options, address, converted, writer, env, out.stream(), events};
  // On a terminal, every board's progress at once, where one board's would
  // show; elsewhere plain lines only. The boards' lines are whole, so the
  // token echo of -vv does not keep the block away.
  // JSON lines on the same terminal would be drawn over: with --json and
  // standard output a terminal, plain lines only.
  std::unique_ptr<ProgressBlock> progress;
  if (env.is_terminal(StdStream::error) && std_stream_takes_escapes(StdStream::error) &&
      !(events && env.is_terminal(StdStream::output))) {
    std::vector<std::string> names;
    for (const Board& board : boards) names.push_back(board.name);
    progress = std::make_unique<ProgressBlock>(writer, env.err(), names,
                                               [] { return std_stream_rows(StdStream::error); });
  }
  std::vector<std::unique_ptr<BoardRun>> runs;
  // The index ties a board to its line in the block, so names above must be in the same order as
  // boards.
  for (std::size_t i = 0; i < boards.size(); ++i)
    runs.push_back(std::make_unique<BoardRun>(setup, boards[i].name, boards[i].device,
                                              progress ? &progress->line(i) : nullptr));

  bool interrupted = false;
  int end_signal = 0;
  {
    InterruptWatch watch;
    std::stop_source stop;
    std::atomic<std::size_t> running{runs.size()};
    // Declared after stop and running so that it is destroyed first: if starting a thread throws,
    // those already started are joined while running still exists.
    std::vector<std::jthread> threads;
    // run is captured by reference to the element of runs, so that vector must not change while
    // threads work. The token is copied into each thread.
    for (auto& run : runs)
      threads.emplace_back([&run, &running, token = stop.get_token()] {
        run->run(token);
        --running;
      });
    // The joiner: every board ends by itself, or all stop on Ctrl+C.
    while (running > 0) {
      // The flag makes the stop request happen once. The loop then keeps waiting, because each
      // board still has to wind up and record its result.
      if (!interrupted && watch.interrupted()) {
        interrupted = true;
        stop.request_stop();
      }
      std::this_thread::sleep_for(INTERRUPT_POLL);
    }
    for (auto& thread : threads) thread.join();
    // SIGINT leaves end_signal at 0, so Ctrl+C ends with a status; another signal, such as
    // SIGTERM, is handed to the caller.
    if (watch.signal() != SIGINT) end_signal = watch.signal();
  }
  // Nothing of the block stays on screen: not after an interrupt either.
  if (progress) progress->finish();

  std::vector<BoardResult> results;
  for (const auto& run : runs) results.push_back(run->result());
  out.raw(rack_summary(results));
  RackOutcome outcome = rack_outcome(results, interrupted, options.strict);
  outcome.end_signal = end_signal;
  return outcome;
}

// Each failure is compared with the one before it, and one_kind never turns true again: port,
// other, port gives a mixed result even though the first and last agree. If two of four boards
// fail, both with kind port, the outcome is port and "2 of 4 boards failed".
RackOutcome rack_outcome(const std::vector<BoardResult>& results, bool interrupted, bool strict) {
  std::size_t failed = 0;
  std::optional<FailureKind> common;
  bool one_kind = true;
  for (const BoardResult& result : results) {
    if (!result.error) continue;
    ++failed;
    if (common && *common != result.kind) one_kind = false;
    common = result.kind;
  }
  RackOutcome outcome;
  // An interrupt is reported even if every board finished without an error.
  if (failed == 0 && !interrupted) return outcome;
  // An interrupt outranks the boards' own failures in kind, text and status, so a board that
  // failed earlier shows only in its summary row.
  outcome.kind = interrupted ? FailureKind::interrupted
                             : (one_kind && common ? *common : FailureKind::other);
  outcome.text = interrupted ? "interrupted"
                             : fmt::format("{} of {} boards failed", failed, results.size());
  outcome.status = run_status(interrupted ? 130 : 1, outcome.kind, strict);
  return outcome;
}

}  // namespace qor
