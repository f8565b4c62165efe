#include "program/text_lines.h"

#include <fmt/format.h>

namespace qor {
namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string_view drop_trailing_space(std::string_view line) {
  const std::size_t end = line.find_last_not_of(" \t\v\f");
  return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

bool all_hex_digits(std::string_view digits) {
  if (digits.empty()) return false;
  for (char c : digits)
    if (hex_digit(c) < 0) return false;
  return true;
}

std::optional<std::uint8_t> hex_pair(std::string_view two) {
  if (two.size() != 2) return std::nullopt;
  int high = hex_digit(two[0]), low = hex_digit(two[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high << 4 | low);
}

HexDigits record_hex_digits(std::string_view digits, std::size_t line, std::size_t column) {
  HexDigits result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (hex_digit(digits[i]) < 0) {
      result.error = fmt::format("{}: {} at column {} is not a hex digit", at_line(line),
                                 describe_character(digits[i]), column + i);
      return result;
    }
  }
  if (digits.size() % 2 != 0) {
    result.error =
        fmt::format("{}: an odd number of hex digits ({})", at_line(line), digits.size());
    return result;
  }
  result.bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2)
    result.bytes.push_back(*hex_pair(digits.substr(i, 2)));
  return result;
}

std::string at_line(std::size_t number) { return fmt::format("line {}", number); }

std::string describe_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02X}", byte);
}

}  // namespace qor
