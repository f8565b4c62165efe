/*
 * Keeps one optional text per board and renders those present as a block of terminal lines. show()
 * and hide() change a text through the writer's update(), and the writer calls erase() and draw()
 * as its footer. on_screen_ links the calls: it tells the next one how many lines to move up, so
 * it must match what was last drawn.
 */
#include "rack/progress_block.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace qor {
namespace {

constexpr std::string_view WRAP_OFF = "\x1b[?7l";
constexpr std::string_view WRAP_ON = "\x1b[?7h";
constexpr std::string_view ERASE_LINE_END = "\x1b[K";
constexpr std::string_view ERASE_SCREEN_END = "\x1b[J";

// Back to the start of the block's first line. The carriage return first: a
// ^C echoed below the block has moved the cursor on.
std::string up(std::size_t lines) {
  return lines == 0 ? std::string("\r") : fmt::format("\r\x1b[{}A", lines);
}

}  // namespace

ProgressBlock::ProgressBlock(LineWriter& writer, std::ostream& stream,
                             const std::vector<std::string>& names, Rows rows)
    : writer_(writer), rows_(std::move(rows)), texts_(names.size()) {
  for (std::size_t board = 0; board < names.size(); ++board) {
    prefixes_.push_back(fmt::format("[{}] ", names[board]));
    lines_.push_back(std::make_unique<BoardLine>(*this, board));
  }
  // Registered last, once the prefixes and texts that draw() reads are in place.
  writer_.set_footer(this, &stream);
}

void ProgressBlock::finish() {
  // The destructor calls finish() too, so a second call must do nothing. The texts are cleared
  // while the block is still the footer, so that draw() can wipe its lines before it is detached.
  if (finished_) return;
  finished_ = true;
  writer_.update([this] {
    for (auto& text : texts_) text.reset();
  });
  writer_.set_footer(nullptr, nullptr);
}

std::string ProgressBlock::erase() {
  if (on_screen_ == 0) return {};
  std::string text = up(on_screen_);
  text += ERASE_SCREEN_END;
  on_screen_ = 0;
  return text;
}

std::string ProgressBlock::draw() {
  std::size_t shown = 0;
  for (const auto& text : texts_)
    if (text) ++shown;
  // The block and the cursor's line below it fit on the terminal.
  std::size_t room = shown;
  if (const std::optional<std::size_t> rows = rows_ ? rows_() : std::nullopt)
    room = std::max<std::size_t>(*rows, 2) - 1;
  // One line is given up for the count of the rest. With 24 rows and 30 boards sending, room is
  // 23, so 22 boards are shown and "... and 8 more boards sending". The minimum of 2 rows above
  // keeps room - 1 from wrapping.
  const std::size_t boards = shown > room ? room - 1 : shown;
  std::string lines;
  std::size_t count = 0;
  for (std::size_t board = 0; board < texts_.size() && count < boards; ++board) {
    if (!texts_[board]) continue;
    lines += '\r';
    lines += prefixes_[board];
    lines += *texts_[board];
    lines += ERASE_LINE_END;
    lines += '\n';
    ++count;
  }
  if (shown > boards) {
    const std::size_t rest = shown - boards;
    lines += fmt::format("\r... and {} more board{} sending{}\n", rest, rest == 1 ? "" : "s",
                         ERASE_LINE_END);
    ++count;
  }
  // With nothing to draw but lines still on screen, the code goes on, to erase them.
  if (count == 0 && on_screen_ == 0) return {};
  std::string text = up(on_screen_);
  if (count > 0) {
    text += WRAP_OFF;
    text += lines;
    text += WRAP_ON;
  }
  // Lines of boards that left the block.
  if (count < on_screen_) text += ERASE_SCREEN_END;
  on_screen_ = count;
  return text;
}

void ProgressBlock::BoardLine::show(std::string_view text) {
  // The text is copied, as the view need not outlive this call.
  block_.writer_.update([this, text] { block_.texts_[board_] = std::string(text); });
}

void ProgressBlock::BoardLine::hide() {
  block_.writer_.update([this] { block_.texts_[board_].reset(); });
}

}  // namespace qor
