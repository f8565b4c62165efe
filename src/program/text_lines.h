// The lines of a text program file (Intel HEX, S-records). A line ends at
// "\n", "\r\n" or a lone "\r", so files written on any kind of system read
// the same; a UTF-8 byte order mark before the first line and white space at
// the end of a line are dropped. Numbers count from 1, as an editor shows
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

struct TextLine {
  std::size_t number = 0;
  std::string_view text;
};

std::vector<TextLine> text_lines(std::span<const std::uint8_t> file);

// The first line of the file that is not blank, as text_lines() gives it;
// empty when there is none.
std::string_view first_text_line(std::span<const std::uint8_t> file);

// True when `digits` is not empty and holds only hexadecimal digits.
bool all_hex_digits(std::string_view digits);

// Two hexadecimal digits (either case) as a byte; nothing for anything else.
std::optional<std::uint8_t> hex_pair(std::string_view two);

// The bytes of a record's hex digits, or why they are none: "line 3: 'G' at
// column 9 is not a hex digit", "line 3: an odd number of hex digits (13)".
// `column` is where `digits` starts in the line, counting from 1.
struct HexDigits {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> error;
};
HexDigits record_hex_digits(std::string_view digits, std::size_t line, std::size_t column);

// "line 3"
std::string at_line(std::size_t number);

// A character of a line as a message shows it: 'G', or "byte 0x07" when it
// is not printable ASCII.
std::string describe_character(char c);

}  // namespace qor
