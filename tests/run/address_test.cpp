/*
 * Checks how a typed address, bank first, becomes three two-digit texts in the order low, high,
 * bank, and what number those stand for. A text that is not exactly six hex digits gives no
 * address.
 */
#include "run/address.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(Address, SixHexDigitsBecomeLowHighBank) {
  EXPECT_EQ(convert_address("7E2000"), (WireAddress{"00", "20", "7E"}));
  EXPECT_EQ(convert_address("011234"), (WireAddress{"34", "12", "01"}));
  // The case the user typed is kept.
  EXPECT_EQ(convert_address("aBcDeF"), (WireAddress{"eF", "cD", "aB"}));
}

TEST(Address, AnythingElseIsRefused) {
  for (const char* text :
       {"", "7E200", "7E20000", "0x1234", "7E20G0", " 7E200", "7E 200", "-12345", "+12345"})
    EXPECT_FALSE(convert_address(text)) << text;
}

TEST(Address, ValueOfWireAddress) {
  // The bank weighs most although it comes last: 0x7E * 65536 + 0x20 * 256 + 0x00 is 0x7E2000.
  EXPECT_EQ(address_value(*convert_address("7E2000")), 0x7E2000u);
  EXPECT_EQ(address_value(*convert_address("ffFFff")), 0xFFFFFFu);
  EXPECT_EQ(address_value(*convert_address("000001")), 1u);
}

}  // namespace
}  // namespace qor
