/*
 * Checks a typed address and splits it into its three bytes, still as hexadecimal text.
 */
#include "run/address.h"

#include <algorithm>
#include <cctype>

namespace qor {

std::optional<WireAddress> convert_address(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
    return std::nullopt;
  // Least significant byte first: "01F800" gives "00", "F8", "01".
  return WireAddress{std::string(text.substr(4, 2)), std::string(text.substr(2, 2)),
                     std::string(text.substr(0, 2))};
}

}  // namespace qor
