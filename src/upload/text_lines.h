// The lines of a text program file (Intel HEX, S-records): split at "\n",
// a "\r" before it dropped, so files written on either kind of system read
// the same. Numbers count from 1, as an editor shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qor {

struct TextLine {
  std::size_t number = 0;
  std::string_view text;
};

std::vector<TextLine> text_lines(std::span<const std::uint8_t> file);

// The first line of the file, as text_lines() would give it.
std::string_view first_text_line(std::span<const std::uint8_t> file);

// Two hexadecimal digits (either case) as a byte; nothing for anything else.
std::optional<std::uint8_t> hex_pair(std::string_view two);

// A run of hex digit pairs as bytes; nothing when any pair is not hex or the
// count of digits is odd.
std::optional<std::vector<std::uint8_t>> hex_pairs(std::string_view digits);

}  // namespace qor
