#include "terminal/display_stages.h"

#include <fmt/format.h>

#include <algorithm>

#include "terminal/encoding_utf8.h"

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
        if (!content.empty()) board_line_open_ = content.back() != '\n';
      },
      shown.content);
}

void LineEndStage::notice(std::string& line) {
  if (board_line_open_ && !line.starts_with('\n')) line.insert(0, "\n");
  board_line_open_ = false;
}

StampStage::StampStage(LineStamper::Clock clock) : clock_(clock), stamper_(std::move(clock)) {}

void StampStage::chunk(Shown& shown) {
  std::visit([this](auto& content) { content = stamper_.stamp(std::move(content)); },
             shown.content);
  shown.received.reset();  // the log takes the stamped text
}

void StampStage::notice(std::string& line) {
  line.insert(std::min(line.find_first_not_of('\n'), line.size()), time_stamp(clock_()));
  stamper_.start_new_line();
}

void LogStage::append(std::span<const std::uint8_t> bytes) {
  if (!log_) return;
  try {
    log_->append(bytes);
  } catch (const LogError& error) {
    messages_ << fmt::format("\n--- log file stopped: {} ---\n", error.what()) << std::flush;
    log_.reset();
  }
}

void LogStage::chunk(Shown& shown) {
  if (shown.received) return append(*shown.received);
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) return append(*bytes);
  if (!log_) return;
  Bytes text;
  append_utf8(text, std::get<std::u32string>(shown.content));
  append(text);
}

void LogStage::notice(std::string& line) {
  append(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

void ScreenStage::chunk(Shown& shown) {
  if (const auto* bytes = std::get_if<Bytes>(&shown.content)) return console_.write_bytes(*bytes);
  console_.write(std::get<std::u32string>(shown.content));
}

void ScreenStage::notice(std::string& line) { messages_ << line << std::flush; }

}  // namespace qor
