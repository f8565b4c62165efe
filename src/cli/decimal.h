// Decimal integers as the user types them on the command line and at the
// port prompt: an optional sign, then one or more digits 0-9.
#pragma once

#include <optional>
#include <string_view>

namespace qor {

// The value, or nothing when the text is not such a number or does not fit.
std::optional<long> parse_decimal(std::string_view text);

}  // namespace qor
