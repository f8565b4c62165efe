/*
 * Checks typed baud rates in two steps, the text's form and then the number's range.
 */
#include "port/baud_rate.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "base/decimal.h"

namespace qor {

bool line_takes_baud_rate(long long rate) {
  constexpr long long LARGEST = std::min<long long>(4294967295LL, std::numeric_limits<long>::max());
  return rate >= 1 && rate <= LARGEST;
}

std::optional<long> baud_rate_digits(std::string_view text) {
  // The empty test is needed because all_of is true for an empty range; the cast keeps negative
  // chars out of isdigit, where they are undefined.
  const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits) return std::nullopt;
  const std::optional<long> rate = parse_decimal(text);
  if (!rate || !line_takes_baud_rate(*rate)) return std::nullopt;
  return rate;
}

}  // namespace qor
