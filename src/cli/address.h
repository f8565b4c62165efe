// The board address as the user types it, "BBAAAA" (bank, then the 16-bit
// address, most significant first), and as it goes on the wire: three tokens
// low, high, bank, keeping the case the user typed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

using WireAddress = std::array<std::string, 3>;

// The wire address, or nothing when the text is not six hexadecimal digits.
std::optional<WireAddress> convert_address(std::string_view text);

// The 24-bit value of a wire address (bank above the 16-bit address).
std::uint32_t address_value(const WireAddress& wire);

}  // namespace qor
