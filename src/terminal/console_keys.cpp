#include "terminal/console_keys.h"

namespace qor {

std::optional<char32_t> ConsoleKeys::feed(char16_t unit) {
  if (skip_next_) {
    skip_next_ = false;
    return std::nullopt;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    high_surrogate_ = unit;
    return std::nullopt;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    char16_t high = high_surrogate_;
    high_surrogate_ = 0;
    if (high == 0) return U'\xfffd';  // a lone low surrogate
    return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
  }
  high_surrogate_ = 0;  // a high surrogate without its partner is dropped
  if (unit == 0 || unit == 14) {
    skip_next_ = true;
    return std::nullopt;
  }
  if (unit == u'\r') return U'\n';
  return static_cast<char32_t>(unit);
}

}  // namespace qor
