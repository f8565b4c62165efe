/*
 * Checks how the record stream of a Z-bin file, the bytes after its signature, is cut into records
 * for the two kinds of upload. The memory walk stops at the first record whose two low length
 * bytes are zero, the flash walk at the first address below 0x8000; both also stop where the
 * stream ends between two records. Each returns the records it took and an optional error, and the
 * flash records then go into an image that starts at 0x8000. An error's offset counts within the
 * stream, while its message counts from the start of the file, one byte more.
 */
#include "program/zbin.h"

#include <gtest/gtest.h>

#include "program/flash_image.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::counting;
using testing::filled;
using testing::record;
using testing::stream;

// The last record taken ends at 0x8104, so the image is 0x104, or 260, bytes long. The 240 bytes
// between 0x8010 and 0x8100 belong to no record and stay zero. The closing record at address 0
// ends the walk and is not among the records, or it would decide the length.
TEST(FlashImageTest, GapsStayZeroAndLengthComesFromLastRecord) {
  Bytes s = stream({record(0x8000, counting(16, 1)), record(0x8100, {0xA1, 0xA2, 0xA3, 0xA4}),
                    record(0x000000, {})});
  ZbinWalk walk = flash_records(s);
  ASSERT_FALSE(walk.error);
  ASSERT_EQ(walk.records.size(), 2u);
  Bytes image = assemble_flash_image(walk.records);
  ASSERT_EQ(image.size(), 260u);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 16), counting(16, 1));
  EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 256), filled(240, 0));
  EXPECT_EQ(Bytes(image.begin() + 256, image.end()), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
}

// The length is the last record's address plus its length, less 0x8000, even when earlier records
// reach higher. In the second case that is 0x8004 + 2 - 0x8000 = 6, so two of the eight 0xAA bytes
// are overwritten and the last two are cut.
TEST(FlashImageTest, LastRecordDecidesLengthAndOverwrites) {
  struct Case {
    const char* name;
    Bytes stream;
    Bytes image;
  };
  // The image holds at most 30000 bytes: a record of four bytes at offset 29996 just fills it. In
  // the last case the two 0xFF bytes would be a header cut short if the walk went on past 0x7FFF.
  const Case cases[] = {
      {"zero-length record at 0x8000 empties the image",
       stream({record(0x8000, counting(16)), record(0x8100, counting(4)), record(0x8000, {})}),
       {}},
      {"later record overwrites, bytes beyond its end are cut",
       stream({record(0x8000, filled(8, 0xAA)), record(0x8004, filled(2, 0xBB))}),
       {0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB}},
      {"a lower last record cuts the higher one off",
       stream({record(0x8010, filled(4, 0xCC)), record(0x8000, filled(2, 0xDD))}),
       {0xDD, 0xDD}},
      {"a record filling the image to its last byte",
       stream({record(0x8000 + 29996, {1, 2, 3, 4})}),
       [] {
         Bytes b(30000, 0);
         b[29996] = 1, b[29997] = 2, b[29998] = 3, b[29999] = 4;
         return b;
       }()},
      {"the walk ends at the first address below 0x8000, whatever follows",
       stream({record(0x8000, {7}), record(0x7FFF, {}), Bytes{0xFF, 0xFF}}),
       {7}},
  };
  for (const Case& c : cases) {
    ZbinWalk walk = flash_records(c.stream);
    ASSERT_FALSE(walk.error) << c.name;
    EXPECT_EQ(assemble_flash_image(walk.records), c.image) << c.name;
  }
}

// The zero length ends the walk, not the address 0, and the record at 0x2000 behind it is never
// taken. `length_bytes` keeps the two low length bytes as they stand in the file, low byte first.
TEST(MemoryRecordsTest, WalkEndsAtFirstZeroLengthRecord) {
  Bytes s = stream({record(0x001000, {1, 2, 3}), record(0, {}), record(0x2000, {9})});
  ZbinWalk walk = memory_records(s);
  ASSERT_FALSE(walk.error);
  ASSERT_EQ(walk.records.size(), 1u);
  EXPECT_EQ(walk.records[0].address_value(), 0x001000u);
  EXPECT_EQ(walk.records[0].length, 3u);
  EXPECT_EQ(Bytes(walk.records[0].length_bytes.begin(), walk.records[0].length_bytes.end()),
            (Bytes{0x03, 0x00}));
  EXPECT_EQ(Bytes(walk.records[0].data.begin(), walk.records[0].data.end()), (Bytes{1, 2, 3}));
}

TEST(MemoryRecordsTest, OnlyTheTwoLowLengthBytesCount) {
  // 00 00 01 is a zero-length record in memory: the walk ends there, and
  // nothing after it is looked at (here a record cut short).
  Bytes ends = stream({record(0x1000, {1}), record(0x2000, {}, 0x010000), Bytes{0x00, 0x30}});
  ZbinWalk walk = memory_records(ends);
  ASSERT_FALSE(walk.error);
  EXPECT_EQ(walk.records.size(), 1u);

  // 04 00 05 is four bytes in memory; the flash walk would want 0x050004.
  Bytes high = stream({record(0x8000, {1, 2, 3, 4}, 0x050004)});
  walk = memory_records(high);
  ASSERT_FALSE(walk.error);
  ASSERT_EQ(walk.records.size(), 1u);
  EXPECT_EQ(walk.records[0].length, 4u);
  // The flash walk reads all three length bytes: 0x050004 announces 327684 bytes where the stream
  // holds four.
  EXPECT_EQ(flash_records(high).error->fault, ZbinFault::truncated_data);
}

// Running out of bytes exactly between two records is a normal end; only a stream that stops
// within a header or within the data is an error.
TEST(MemoryRecordsTest, StreamWithoutEndRecordEndsWithItsBytes) {
  ZbinWalk walk = memory_records(stream({record(0x1000, {1}), record(0x1001, {2, 3})}));
  ASSERT_FALSE(walk.error);
  EXPECT_EQ(walk.records.size(), 2u);
}

// Selects which of the two walks a case below is run through.
enum class Walk { memory, flash };

TEST(ZbinFaultTest, BrokenStreamsAreRefusedWithTheRecordOffset) {
  struct Case {
    Walk walk;
    Bytes stream;
    ZbinFault fault;
    std::size_t offset;  // in the record stream
    std::string message;
  };
  // Six header bytes and two data bytes, so a record placed after it starts at stream offset 8,
  // which the messages show as 9 because of the signature byte.
  const Bytes ok = record(0x8000, {1, 2});  // 8 bytes
  // The image's last byte is 0x8000 + 29999 = 0xF52F, so two bytes from there reach one too far. A
  // record at 0xF530 is refused even with no data, as its address already lies outside. 0x018000
  // shows that all 24 address bits are compared: the low 16 alone would be 0x8000 and pass. An
  // empty stream is an error for both walks.
  const Case cases[] = {
      {Walk::memory,
       {},
       ZbinFault::no_record,
       0,
       "Error: File p.zbin holds no record: it ends at byte offset 1, after the signature"},
      {Walk::flash,
       {},
       ZbinFault::no_record,
       0,
       "Error: File p.zbin holds no record: it ends at byte offset 1, after the signature"},
      {Walk::memory,
       {0x00, 0x10, 0x00, 0x00, 0x00},
       ZbinFault::truncated_header,
       0,
       "Error: File p.zbin ends inside the header of the record at byte offset 1 (0x1): 5 of 6 "
       "bytes"},
      {Walk::flash,
       {0x00},
       ZbinFault::truncated_header,
       0,
       "Error: File p.zbin ends inside the header of the record at byte offset 1 (0x1): 1 of 6 "
       "bytes"},
      {Walk::flash, stream({ok, Bytes{0x00, 0x00, 0x00}}), ZbinFault::truncated_header, 8,
       "Error: File p.zbin ends inside the header of the record at byte offset 9 (0x9): 3 of 6 "
       "bytes"},
      {Walk::memory, stream({ok, record(0x8100, {1, 2}, 4)}), ZbinFault::truncated_data, 8,
       "Error: File p.zbin ends inside the record at byte offset 9 (0x9): it announces 4 data "
       "bytes, the file holds 2"},
      {Walk::flash, stream({ok, record(0x8100, {}, 0x000100)}), ZbinFault::truncated_data, 8,
       "Error: File p.zbin ends inside the record at byte offset 9 (0x9): it announces 256 data "
       "bytes, the file holds 0"},
      {Walk::flash, stream({ok, record(0x8000 + 29999, {1, 2})}), ZbinFault::outside_image, 8,
       "Error: File p.zbin: the record at byte offset 9 (0x9), 2 bytes at address 0x00F52F, "
       "reaches outside the flash image 0x8000 to 0xF52F"},
      {Walk::flash, record(0x8000 + 30000, {}), ZbinFault::outside_image, 0,
       "Error: File p.zbin: the record at byte offset 1 (0x1), 0 bytes at address 0x00F530, "
       "reaches outside the flash image 0x8000 to 0xF52F"},
      {Walk::flash, stream({ok, record(0x018000, {1})}), ZbinFault::outside_image, 8,
       "Error: File p.zbin: the record at byte offset 9 (0x9), 1 bytes at address 0x018000, "
       "reaches outside the flash image 0x8000 to 0xF52F"},
  };
  for (const Case& c : cases) {
    // The cases share one loop body, so the expected message is attached to any failure to tell
    // which case it came from.
    SCOPED_TRACE(c.message);
    ZbinWalk walk = c.walk == Walk::memory ? memory_records(c.stream) : flash_records(c.stream);
    ASSERT_TRUE(walk.error);
    EXPECT_EQ(walk.error->fault, c.fault);
    EXPECT_EQ(walk.error->offset, c.offset);
    EXPECT_EQ(zbin_error_message("p.zbin", *walk.error), c.message);
  }
}

TEST(ZbinFaultTest, OnlyWhatTheUploadWalksIsChecked) {
  // After the memory end record, and after the first flash record below
  // 0x8000, the bytes are never sent and never judged.
  Bytes tail = {0x01, 0x02, 0x03};
  // The three tail bytes are too few for a header, so either walk would report truncated_header if
  // it read on past its end record.
  EXPECT_FALSE(memory_records(stream({record(0x1000, {1}), record(0, {}), tail})).error);
  EXPECT_FALSE(flash_records(stream({record(0x8000, {1}), record(0x1000, {}), tail})).error);
  // A record outside the flash image is no concern of a memory upload.
  EXPECT_FALSE(memory_records(record(0x018000, {1})).error);
  // A first record below 0x8000 takes nothing; the start test refuses it.
  ZbinWalk low = flash_records(record(0x1000, {1}));
  // This differs from an empty stream, which gives no_record: here a record was read, and it ended
  // the walk. A caller must therefore not take the lack of an error to mean that there is
  // something to send.
  EXPECT_FALSE(low.error);
  EXPECT_TRUE(low.records.empty());
}

}  // namespace
}  // namespace qor
