/*
 * Converts bytes to spaced hex digits and typed hex digits back to bytes. The decoder keeps
 * nothing between calls, but the encoder holds an unpaired first digit in high_.
 */
#include "text/encoding_hexlify.h"

namespace qor {
namespace {

constexpr char32_t DIGITS[] = U"0123456789ABCDEF";

int hex_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

}  // namespace

std::u32string HexlifyDecoder::decode(std::span<const std::uint8_t> bytes, bool) {
  // Prefilled with spaces, so only the digits are written: 0x4A becomes "4A ".
  std::u32string out(bytes.size() * 3, U' ');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[3 * i] = DIGITS[bytes[i] >> 4];
    out[3 * i + 1] = DIGITS[bytes[i] & 0x0f];
  }
  return out;
}

std::vector<std::uint8_t> HexlifyEncoder::encode(std::u32string_view text) {
  std::vector<std::uint8_t> out;
  for (char32_t c : text) {
    const int value = hex_value(c);
    // Skipped characters leave high_ alone, so "4 a" still gives 0x4A.
    if (value < 0) continue;
    // Typing "4" returns no bytes; "a" in the next call completes 4 << 4 | 10, which is 0x4A.
    if (high_) {
      out.push_back(static_cast<std::uint8_t>(*high_ << 4 | value));
      high_.reset();
    } else {
      high_ = static_cast<std::uint8_t>(value);
    }
  }
  return out;
}

}  // namespace qor
