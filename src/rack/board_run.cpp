#include "rack/board_run.h"

#include <fmt/format.h>

#include <algorithm>

#include "run/board_env.h"
#include "run/board_file_name.h"

namespace qor {

std::string summary_identification(const BoardInfo& info) {
  const std::string board = info.board_text();
  return fmt::format("{} / {}", info.cpu.empty() ? "?" : info.cpu, board.empty() ? "?" : board);
}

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

BoardResult board_result(std::string name, const RunOutcome& outcome,
                         std::chrono::duration<double> seconds) {
  BoardResult result;
  result.name = std::move(name);
  if (outcome.identified) result.identification = summary_identification(*outcome.identified);
  if (outcome.failed)
    result.error = outcome.interrupted ? "interrupted" : error_headline(outcome.text);
  result.kind = outcome.kind;
  result.error_text = outcome.text;
  result.interrupted = outcome.interrupted;
  result.upload_cut_short = outcome.upload_cut_short;
  result.bytes = outcome.bytes;
  result.seconds = seconds;
  return result;
}

BoardRun::BoardRun(const RackSetup& setup, std::string name, std::string device,
                   StatusLine* progress)
    : setup_(setup), device_(std::move(device)), progress_(progress) {
  result_.name = std::move(name);
}

void BoardRun::run(std::stop_token stop) {
  const Options& options = setup_.options;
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
  out.event(run_start_event(options, device_));
  const auto start = setup_.env.now();
  BoardTarget target;
  target.device = device_;
  if (options.output) target.output_name = board_file_name(*options.output, result_.name);
  RunOutcome outcome = run_board({options, setup_.address, setup_.converted}, target, out, env,
                                 err_lines);
  out.finish();
  out_lines.finish();
  err_lines.finish();
  outcome.bytes = env.bytes();
  const auto taken = setup_.env.now() - start;
  result_ = board_result(std::move(result_.name), outcome, taken);
  if (out.wants_events())
    out.event(
        run_result_event(outcome, std::chrono::duration_cast<std::chrono::nanoseconds>(taken)));
}

}  // namespace qor
