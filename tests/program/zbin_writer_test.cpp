/*
 * Pins the bytes of a one-block file, then feeds such files to the readers that the uploads use,
 * so that writer and readers agree on one layout. The readers take the records alone, so each
 * round trip drops the leading 'Z' first.
 */
#include "program/zbin_writer.h"

#include <gtest/gtest.h>

#include "program/flash_image.h"
#include "program/zbin.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::counting;
using testing::record;
using testing::stream;

TEST(ZbinWriter, OneRecordThenTheEndRecord) {
  // Address and length are three bytes each, low byte first: 0x011234 gives 34 12 01, and two data
  // bytes give 02 00 00. The end record is a zero address with a zero length.
  EXPECT_EQ(zbin_file_bytes(0x011234, Bytes{0xAA, 0xBB}),
            (Bytes{'Z', 0x34, 0x12, 0x01, 0x02, 0x00, 0x00, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0}));
}

// What the uploads make of the file: the bytes, back where they came from.
TEST(ZbinWriter, MemoryUploadWritesTheBlockBack) {
  // 65535 bytes must still come back as a single record, not split in two.
  const Bytes data = counting(65535, 5);
  const Bytes file = zbin_file_bytes(0x02F000, data);
  ZbinWalk walk = memory_records(std::span(file).subspan(1));
  ASSERT_FALSE(walk.error);
  ASSERT_EQ(walk.records.size(), 1u);
  EXPECT_EQ(walk.records[0].address_value(), 0x02F000u);
  EXPECT_EQ(Bytes(walk.records[0].data.begin(), walk.records[0].data.end()), data);
}

TEST(ZbinWriter, FlashUploadRebuildsTheImage) {
  const Bytes data = counting(FLASH_IMAGE_SIZE, 9);
  const Bytes file = zbin_file_bytes(FLASH_BASE, data);
  ZbinWalk walk = flash_records(std::span(file).subspan(1));
  ASSERT_FALSE(walk.error);
  EXPECT_EQ(assemble_flash_image(walk.records), data);
}

}  // namespace
}  // namespace qor
