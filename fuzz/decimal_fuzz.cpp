// Decimal integers typed on the command line (-b, -l, -s, --exit-char,
// --menu-char) and at the port prompt.
//
// Property: parse_decimal accepts exactly an optional sign and one or more
// digits whose value fits a long, and the value is the one those digits
// spell.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "cli/decimal.h"
#include "fuzz_check.h"

namespace {

// The value of "[+-]digits", computed independently; nothing when the text
// is not of that form or the value does not fit.
std::optional<long> reference(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  __int128 value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > static_cast<__int128>(std::numeric_limits<long>::max()) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<long>::max() || value < std::numeric_limits<long>::min())
    return std::nullopt;
  return static_cast<long>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(qor::parse_decimal(text) == reference(text));
  return 0;
}
