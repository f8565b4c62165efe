/*
 * Checks how hex_dump_rows splits bytes into labelled rows of sixteen, using counting input so
 * that each byte's value shows its offset.
 */
#include "link/hex_dump.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qor {
namespace {

Bytes counting(std::size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

TEST(HexDump, SixteenBytesMakeOneRowOf47Characters) {
  auto rows = hex_dump_rows(counting(16), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "0:\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  // The 3 taken off is "0:" and the tab; 16 pairs and 15 spaces make 32 + 15 = 47.
  EXPECT_EQ(rows[0].size() - 3, 47u);
}

// A row with another after it keeps the space behind its last byte; the final row has none.
TEST(HexDump, SeventeenBytesLeaveATrailingSpaceAndAShortRow) {
  auto rows = hex_dump_rows(counting(17), 0x8000);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "8000:\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
  EXPECT_EQ(rows[1], "8010:\t10");
}

TEST(HexDump, LabelsRunFromTheStartAddress) {
  auto rows = hex_dump_rows(counting(32), 0x11234);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 6), "11234:");
  EXPECT_EQ(rows[1].substr(0, 6), "11244:");
  EXPECT_TRUE(hex_dump_rows({}, 0).empty());
}

}  // namespace
}  // namespace qor
