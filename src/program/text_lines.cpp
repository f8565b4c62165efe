#include "program/text_lines.h"

#include <fmt/format.h>

namespace qor {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string_view drop_trailing_space(std::string_view line) {
  const std::size_t end = line.find_last_not_of(" \t\v\f");
  return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

// Calls `take(line)` for each line in order until it returns false.
template <typename Take>
void each_line(std::span<const std::uint8_t> file, Take take) {
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  std::size_t number = 1;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    const TextLine line{number++, drop_trailing_space(text.substr(0, end))};
    if (!take(line) || end == std::string_view::npos) return;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
}

}  // namespace

std::vector<TextLine> text_lines(std::span<const std::uint8_t> file) {
  std::vector<TextLine> lines;
  each_line(file, [&](const TextLine& line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

std::string_view first_text_line(std::span<const std::uint8_t> file) {
  std::string_view first;
  each_line(file, [&](const TextLine& line) {
    first = line.text;
    return first.empty();
  });
  return first;
}

std::string at_line(std::size_t number) { return fmt::format("line {}", number); }

}  // namespace qor
