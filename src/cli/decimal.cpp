#include "cli/decimal.h"

#include <charconv>

namespace qor {

std::optional<long> parse_decimal(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this test "+-5" would pass, as from_chars would take the minus left behind the plus.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace qor
