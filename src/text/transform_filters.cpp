/*
 * Makes control codes and characters outside ASCII visible, either one for one through a 256-entry
 * table or, in Printable, by spelling codes out as subscript digits. The tables start as the
 * identity and then have single entries replaced.
 */
#include "text/transform_filters.h"

namespace qor {
namespace {

constexpr char32_t CONTROL_PICTURES = 0x2400;

constexpr ReplacementMap identity_map() {
  ReplacementMap map{};
  for (char32_t c = 0; c < map.size(); ++c) map[c] = c;
  return map;
}

constexpr ReplacementMap no_terminal_map() {
  ReplacementMap map = identity_map();
  for (char32_t c = 0; c < 32; ++c)
    if (c != 8 && c != 9 && c != 10 && c != 13) map[c] = CONTROL_PICTURES + c;
  map[127] = 0x2421;
  map[155] = 0x2425;
  return map;
}

constexpr ReplacementMap no_controls_map() {
  ReplacementMap map = identity_map();
  for (char32_t c = 0; c < 32; ++c) map[c] = CONTROL_PICTURES + c;
  map[32] = 0x2423;
  map[127] = 0x2421;
  map[155] = 0x2425;
  return map;
}

// Appends `code` in decimal subscript digits.
void append_subscript(std::u32string& out, char32_t code) {
  // Ten digits hold any 32-bit value. They come out lowest first, so 233 is stored as 3, 3, 2 and
  // appended backwards as ₂₃₃.
  char32_t digits[10];
  int n = 0;
  do {
    digits[n++] = 0x2080 + code % 10;
    code /= 10;
  } while (code != 0);
  while (n > 0) out += digits[--n];
}

}  // namespace

const ReplacementMap NO_TERMINAL_MAP = no_terminal_map();
const ReplacementMap NO_CONTROLS_MAP = no_controls_map();

std::u32string NoTerminal::rx(std::u32string text) const {
  // Codes from 256 up have no entry and must not index the map.
  for (char32_t& c : text)
    if (c < map_.size()) c = map_[c];
  return text;
}

std::u32string Printable::rx(std::u32string text) const {
  std::u32string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if ((c >= U' ' && c < 127) || c == U'\r' || c == U'\n' || c == U'\b' || c == U'\t') {
      out += c;
    } else if (c < U' ') {
      // CR, LF, BS and TAB were taken above; ESC (27) gives 0x241B here.
      out += CONTROL_PICTURES + c;
    } else {
      append_subscript(out, c);
      out += U' ';
    }
  }
  return out;
}

}  // namespace qor
