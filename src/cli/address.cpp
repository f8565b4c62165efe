/*
 * Turns a typed address into wire-order tokens, and such tokens back into a number.
 */
#include "cli/address.h"

#include <algorithm>
#include <cctype>

namespace qor {

std::optional<WireAddress> convert_address(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(),
                   [](unsigned char c) { return std::isxdigit(c) != 0; }))
    return std::nullopt;
  // "01A2F0" gives {"F0", "A2", "01"}, which address_value() turns into 0x01A2F0.
  return WireAddress{std::string(text.substr(4, 2)), std::string(text.substr(2, 2)),
                     std::string(text.substr(0, 2))};
}

// Expects tokens from convert_address(): std::stoul throws on non-hexadecimal text.
std::uint32_t address_value(const WireAddress& wire) {
  auto byte = [](const std::string& token) {
    return static_cast<std::uint32_t>(std::stoul(token, nullptr, 16));
  };
  return byte(wire[2]) << 16 | byte(wire[1]) << 8 | byte(wire[0]);
}

}  // namespace qor
