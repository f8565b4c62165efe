/*
 * Turns a location id into a place name by walking its six port digits from the highest down.
 */
#include "port/usb_location_id.h"

namespace qor {

std::optional<std::string> usb_place_from_location_id(std::uint32_t location_id, int interface_number) {
  std::string ports;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const std::uint32_t port = (location_id >> shift) & 0xf;
    if (port == 0) break;
    ports += (ports.empty() ? "" : ".") + std::to_string(port);
  }
  if (ports.empty()) return std::nullopt;
  // 0x14230000 >> 24 is 0x14, printed in decimal as 20.
  return std::to_string(location_id >> 24) + "-" + ports + ":1." + std::to_string(interface_number);
}

}  // namespace qor
