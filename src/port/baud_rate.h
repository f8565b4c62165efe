// The baud rates a line can be set to, as the user types them (-b, the
// terminal menu's b): the platforms' speed types hold 32 bits, so 1 to
// 4294967295 (and what fits a long: 32 bits on Windows); 0 would mean a
// hang-up on a real UART. A rate past the range is refused, never cut to
// its low bits.
#pragma once

#include <optional>
#include <string_view>

namespace qor {

// Whether `rate` is one of the rates a line can take.
bool line_takes_baud_rate(long long rate);

// The rate that a text of decimal digits alone ("115200") names, or nothing
// when the text has anything else (a sign, a space) or names no rate a line
// can take.
std::optional<long> baud_rate_digits(std::string_view text);

}  // namespace qor
