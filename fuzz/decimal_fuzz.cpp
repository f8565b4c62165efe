// Decimal numbers typed on the command line (-b, -l, -s, --exit-char,
// --menu-char, --reply-gap; --wait in seconds) and at the port prompt.
//
// Properties: parse_decimal accepts exactly an optional sign and one or more
// digits whose value fits a long, and the value is the one those digits
// spell; parse_seconds accepts exactly digits with an optional fraction
// (at least one digit in all, no sign) worth at most a million seconds once
// rounded to the millisecond, half up, and gives that many milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimal.h"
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

// The milliseconds of "digits[.digits]", computed independently: the digit
// after the thousandths rounds half up, the ones after it do not count.
std::optional<std::chrono::milliseconds> reference_seconds(std::string_view text) {
  constexpr __int128 MAX_MS = 1'000'000'000;
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  __int128 ms = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    ms = std::min<__int128>(ms * 10 + (c - '0') * 1000, (MAX_MS + 1) * 1000);
  }
  for (std::size_t k = 0; k < fraction.size(); ++k) {
    const char c = fraction[k];
    if (c < '0' || c > '9') return std::nullopt;
    if (k < 3) ms += (c - '0') * (k == 0 ? 100 : k == 1 ? 10 : 1);
    if (k == 3 && c >= '5') ms += 1;
  }
  if (ms > MAX_MS) return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(qor::parse_decimal(text) == reference(text));
  FUZZ_CHECK(qor::parse_seconds(text) == reference_seconds(text));
  return 0;
}
