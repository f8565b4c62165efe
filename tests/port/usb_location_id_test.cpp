/*
 * Turns a 32-bit location ID and an interface number into a place.
 */
#include "port/usb_location_id.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(UsbLocationId, PlacesFromLocationIds) {
  struct Case {
    std::uint32_t location_id;
    int interface;
    std::optional<std::string> place;
  };
  // In 0x14230000 the top byte 0x14 is bus 20 and the next hex digits are ports 2 and 3, giving
  // "20-2.3".
  const Case cases[] = {
      {0x14230000, 0, "20-2.3:1.0"},
      {0x14100000, 1, "20-1:1.1"},
      {0x01abcdef, 0, "1-10.11.12.13.14.15:1.0"},
      {0x14203000, 0, "20-2:1.0"},  // the ports end at the first zero
      {0x14000000, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usb_place_from_location_id(c.location_id, c.interface), c.place) << c.location_id;
}

}  // namespace
}  // namespace qor
