/*
 * Splits a program file held in memory into numbered lines and decodes runs of hex digits into
 * bytes. The lines are views into the caller's bytes, not copies, so those bytes must outlive
 * them. hex_pairs() decodes through hex_pair() and gives up the whole run at the first bad pair.
 */
#include "upload/text_lines.h"

namespace qor {
namespace {

std::string_view drop_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<TextLine> text_lines(std::span<const std::uint8_t> file) {
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  std::vector<TextLine> lines;
  std::size_t number = 1;
  // Stopping on empty text keeps a final "\n" from adding a line: "A\nB\n" gives two lines, while
  // "A\n\nB" gives three, the middle one empty.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    lines.push_back({number++, drop_carriage_return(line)});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view first_text_line(std::span<const std::uint8_t> file) {
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  return drop_carriage_return(text.substr(0, text.find('\n')));
}

std::optional<std::uint8_t> hex_pair(std::string_view two) {
  if (two.size() != 2) return std::nullopt;
  int high = hex_digit(two[0]), low = hex_digit(two[1]);
  if (high < 0 || low < 0) return std::nullopt;
  // '3' and 'A' give 3 << 4 | 10, which is 0x3A.
  return static_cast<std::uint8_t>(high << 4 | low);
}

std::optional<std::vector<std::uint8_t>> hex_pairs(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    auto byte = hex_pair(digits.substr(i, 2));
    if (!byte) return std::nullopt;
    bytes.push_back(*byte);
  }
  return bytes;
}

}  // namespace qor
