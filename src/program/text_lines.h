// The lines of a text program file (Intel HEX, S-records). A line ends at
// "\n", "\r\n" or a lone "\r", so files written on any kind of system read
// the same; a UTF-8 byte order mark before the first line and white space at
// the end of a line are dropped. Numbers count from 1, as an editor shows
// them.
#pragma once

#include <cstddef>
#include <cstdint>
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

// "line 3"
std::string at_line(std::size_t number);

}  // namespace qor
