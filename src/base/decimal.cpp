/*
 * Turns typed text into a whole number or a time span with std::from_chars, giving nothing unless
 * the entire text is a number within range.
 */
#include "base/decimal.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qor {

std::optional<long> parse_decimal(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this, "+-5" would lose its plus and then be read as -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the text's end refuses trailing characters, as in "12x"; a value too large
  // for long sets error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text) {
  auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction))
    return std::nullopt;
  long seconds = 0;
  if (!whole.empty()) {
    auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (error != std::errc() || seconds > MAX_SECONDS) return std::nullopt;
  }
  // Milliseconds from the first four digits of the fraction, rounded half up.
  long ten_thousandths = 0;
  for (std::size_t k = 0; k < 4; ++k)
    ten_thousandths = ten_thousandths * 10 + (k < fraction.size() ? fraction[k] - '0' : 0);
  // Adding 5 before the division rounds half up and may carry: "0.9996" gives 9996, then 10001 /
  // 10 = 1000 ms.
  auto total = std::chrono::milliseconds(seconds * 1000 + (ten_thousandths + 5) / 10);
  // "1000000.5" passes the check on whole seconds and is refused only here.
  if (total > std::chrono::seconds(MAX_SECONDS)) return std::nullopt;
  return total;
}

}  // namespace qor
