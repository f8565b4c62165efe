#include "link/wire_address.h"

namespace qor {

std::uint32_t address_value(const WireAddress& wire) {
  auto byte = [](const std::string& token) {
    return static_cast<std::uint32_t>(std::stoul(token, nullptr, 16));
  };
  return byte(wire[2]) << 16 | byte(wire[1]) << 8 | byte(wire[0]);
}

}  // namespace qor
