// UTF-16 surrogates: the code points 0xD800 to 0xDFFF, which are no
// characters of their own; a high one (0xD800 to 0xDBFF) followed by a low
// one (0xDC00 to 0xDFFF) stands for one character from 0x10000 on.
#pragma once

#include <string>

namespace qor {

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character of a high and a low surrogate.
constexpr char32_t combine_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends `c`, a character (no surrogate, at most 0x10FFFF), as one unit or,
// from 0x10000 on, as a high and a low surrogate.
inline void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace qor
