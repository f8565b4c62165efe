// Decimal numbers as the user types them on the command line and at the
// port prompt.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace qor {

// An integer: an optional sign, then one or more digits 0-9. The value, or
// nothing when the text is not such a number or does not fit.
std::optional<long> parse_decimal(std::string_view text);

// A number of seconds: digits with an optional fraction ("5", "2.5", ".5",
// "3."), at most a million seconds, rounded to the millisecond. Nothing for
// anything else (a sign, an exponent, no digits).
// The most seconds parse_seconds() takes.
inline constexpr long MAX_SECONDS = 1'000'000;

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text);

}  // namespace qor
