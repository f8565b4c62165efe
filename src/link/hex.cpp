/*
 * Converts between hex text and bytes. Lower-case output comes from a table built at compile time,
 * which hex_byte points into and hex_text copies from; separate_hex builds its upper-case pairs
 * digit by digit.
 */
#include "link/hex.h"

#include <array>

#include "base/hex_digit.h"

namespace qor {
namespace {

constexpr char LOWER_DIGITS[] = "0123456789abcdef";
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

// Byte b has its pair at 2 * b and 2 * b + 1: 0x1A is 26, so '1' stands at 52 and 'a' at 53.
constexpr std::array<char, 512> make_token_table() {
  std::array<char, 512> table{};
  for (int b = 0; b < 256; ++b) {
    table[static_cast<std::size_t>(2 * b)] = LOWER_DIGITS[b >> 4];
    table[static_cast<std::size_t>(2 * b + 1)] = LOWER_DIGITS[b & 0x0F];
  }
  return table;
}

constexpr std::array<char, 512> TOKENS = make_token_table();

}  // namespace

std::optional<Bytes> parse_hex_token(std::string_view token) {
  if (token.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(token.size() / 2);
  for (std::size_t i = 0; i < token.size(); i += 2) {
    int high = hex_digit_value(token[i]);
    int low = hex_digit_value(token[i + 1]);
    // One bad digit refuses the whole token, including the pairs already parsed.
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::string_view hex_byte(std::uint8_t byte) { return {TOKENS.data() + 2 * byte, 2}; }

std::string hex_text(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) text += hex_byte(b);
  return text;
}

std::string separate_hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  if (bytes.empty()) return text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    text += UPPER_DIGITS[b >> 4];
    text += UPPER_DIGITS[b & 0x0F];
    text += ' ';
  }
  // Drops the space after the last pair; the early return for no bytes keeps pop_back off an empty
  // string.
  text.pop_back();
  return text;
}

}  // namespace qor
