#include "console/console_keys.h"

#include "text/utf16.h"

namespace qor {

std::optional<char32_t> ConsoleKeys::feed(char16_t unit) {
  if (skip_next_) {
    skip_next_ = false;
    return std::nullopt;
  }
  if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
    return std::nullopt;
  }
  if (is_low_surrogate(unit)) {
    char16_t high = high_surrogate_;
    high_surrogate_ = 0;
    if (high == 0) return U'\xfffd';  // a lone low surrogate
    return combine_surrogates(high, unit);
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
