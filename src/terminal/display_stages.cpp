/*
 * Passes board output and the terminal's own lines through a chain of stages, each changing the
 * object in place for the next. The order matters: a line end has to be inserted before the stamp
 * is placed behind it, and the log and screen come after both to get the finished text. Content is
 * either raw bytes or decoded text, so the stages handle both forms.
 */
#include "terminal/display_stages.h"

#include <fmt/format.h>

#include <algorithm>

#include "text/encoding_utf8.h"

namespace qor {

void DisplayPipeline::show(Shown shown) {
  for (const auto& stage : stages_) stage->chunk(shown);
}

void DisplayPipeline::notice(std::string line) {
  for (const auto& stage : stages_) stage->notice(line);
}

void LineEndStage::chunk(Shown& shown) {
  std::visit(
      [this](const auto& content) {
        // An empty chunk says nothing about the line, so the earlier state stands.
        if (!content.empty()) board_line_open_ = content.back() != '\n';
      },
      shown.content);
}

void LineEndStage::notice(std::string& line) {
  // After an unfinished "abc", the line "--- x\n" becomes "\n--- x\n".
  if (board_line_open_ && !line.starts_with('\n')) line.insert(0, "\n");
  board_line_open_ = false;
}

// The clock is copied before it is moved: clock_ is declared ahead of stamper_ and so is
// initialised first.
StampStage::StampStage(LineStamper::Clock clock) : clock_(clock), stamper_(std::move(clock)) {}

StampStage::StampStage(const std::atomic<bool>& on, LineStamper::Clock clock)
    : on_(&on), clock_(clock), stamper_(std::move(clock)) {}

void StampStage::chunk(Shown& shown) {
  if (on_ && !*on_) {
    std::visit(
        [this](const auto& content) {
          if (!content.empty()) stamper_.passed_unstamped(content.back() == '\n');
        },
        shown.content);
    return;
  }
  std::visit([this](auto& content) { content = stamper_.stamp(std::move(content)); },
             shown.content);
  shown.received.reset();  // the log takes the stamped text
}

void StampStage::notice(std::string& line) {
  stamper_.start_new_line();
  if (on_ && !*on_) return;
  // In "\n--- x" the stamp goes in at index 1; a line of nothing but line ends gets it at its end.
  line.insert(std::min(line.find_first_not_of('\n'), line.size()), time_stamp(clock_()));
}

LogStage::LogStage(std::unique_ptr<TerminalLog> log, std::ostream& messages)
    : own_(std::shared_ptr<TerminalLog>(std::move(log))), log_(&own_), messages_(messages) {}

void LogStage::append(TerminalLog& log, std::span<const std::uint8_t> bytes) {
  try {
    log.append(bytes);
  } catch (const LogError& error) {
    messages_ << fmt::format("\n--- log file stopped: {} ---\n", error.what()) << std::flush;
    log_->clear_if(&log);  // unless the menu started another meanwhile
  }
}

void LogStage::chunk(Shown& shown) {
  // Loaded once, so that the check and the append use the same log even if another thread changes
  // it in between.
  const auto log = log_->load();
  if (!log) return;
  // Received bytes take precedence over the content, which is why StampStage has to drop them.
  if (shown.received) return append(*log, *shown.received);
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) return append(*log, *bytes);
  Bytes text;
  append_utf8(text, std::get<std::u32string>(shown.content));
  append(*log, text);
}

void LogStage::notice(std::string& line) {
  if (const auto log = log_->load())
    append(*log, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

void ScreenStage::chunk(Shown& shown) {
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) return console_.write_bytes(*bytes);
  console_.write(std::get<std::u32string>(shown.content));
}

void ScreenStage::notice(std::string& line) { messages_ << line << std::flush; }

}  // namespace qor
