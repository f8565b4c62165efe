// A board address as it goes on the wire: three tokens low, high, bank,
// keeping the case the user typed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qor {

using WireAddress = std::array<std::string, 3>;

// The 24-bit value of a wire address (bank above the 16-bit address).
std::uint32_t address_value(const WireAddress& wire);

// The wire address of a 24-bit value, as lower-case tokens (the bits above
// the bank byte are dropped).
WireAddress wire_address(std::uint32_t value);

}  // namespace qor
