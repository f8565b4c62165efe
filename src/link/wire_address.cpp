/*
 * Converts between three hex tokens, low byte first, and a 24-bit number.
 */
#include "link/wire_address.h"

#include "link/hex.h"

namespace qor {

std::uint32_t address_value(const WireAddress& wire) {
  auto byte = [](const std::string& token) {
    return static_cast<std::uint32_t>(std::stoul(token, nullptr, 16));
  };
  // Tokens 34, 12, 01 give 0x011234: the bank lands in bits 16 to 23.
  return byte(wire[2]) << 16 | byte(wire[1]) << 8 | byte(wire[0]);
}

WireAddress wire_address(std::uint32_t value) {
  auto byte = [](std::uint32_t v) { return std::string(hex_byte(static_cast<std::uint8_t>(v))); };
  return {byte(value), byte(value >> 8), byte(value >> 16)};
}

}  // namespace qor
