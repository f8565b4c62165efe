/*
 * Compares bytes written to the board with the bytes read back, and checks which ranges are read
 * after a memory upload. The first part feeds ranges and replies into a report and compares its
 * message, so no board is needed. The second part turns a record stream into the memory it leaves
 * and checks the address, order and length of the resulting ranges.
 */
#include "upload/verify_report.h"

#include <gtest/gtest.h>

#include "program/zbin.h"
#include "support/zbin_builder.h"
#include "upload/verify.h"

namespace qor {
namespace {

using testing::counting;
using testing::record;
using testing::stream;

struct ReportCase {
  const char* name;
  // A reply may be longer or shorter than its range: extra bytes are ignored, and missing ones
  // count as not read back, apart from those that differ.
  std::vector<std::pair<VerifyRange, Bytes>> reads;  // each range with its reply
  std::size_t unread_bytes;                          // a last range that was never read
  std::string message;
};

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, SaysWhatCameBack) {
  const ReportCase& c = GetParam();
  VerifyReport report;
  for (const auto& [range, reply] : c.reads) report.add(range, reply);
  // Added after the replies, as a range that reading never reached. Its bytes still count in the
  // total: 2 bytes with an empty reply and 3 unread ones give "5 not read back" of 5.
  if (c.unread_bytes > 0) report.add_unread({0x4000, Bytes(c.unread_bytes, 0x11)});
  EXPECT_EQ(verify_message(report), c.message);
  // Ties the verdict to the wording, so a report cannot pass with an error message or fail with a
  // "Verified" one.
  EXPECT_EQ(report.passed(), c.message.starts_with("Verified"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Report,
    ::testing::Values(
        ReportCase{"AllEqual",
                   {{{0x001000, {1, 2, 3}}, {1, 2, 3}}, {{0x020000, {9}}, {9}}},
                   0,
                   "Verified 4 bytes"},
        ReportCase{"ExtraBytesAfterTheAskedLengthAreIgnored",
                   {{{0x001000, {1, 2}}, {1, 2, 0xEE}}},
                   0,
                   "Verified 2 bytes"},
        ReportCase{"NothingWrittenNothingToCompare", {}, 0, "Verified 0 bytes"},
        // The first difference is in the second range; every difference counts.
        ReportCase{"FirstDifferenceAndCount",
                   {{{0x001000, {1, 2, 3}}, {1, 2, 3}},
                    {{0x02F0FE, {0xA0, 0xB1, 0xC2, 0xd3}}, {0xA0, 0x0b, 0xC2, 0xFF}}},
                   0,
                   "Error: Verify failed at address 02F0FF: wrote B1, read 0B\n"
                   "Error: 2 of 7 bytes differ"},
        ReportCase{"ShortReplyFailsWhereItEnds",
                   {{{0x008000, {1, 2, 3, 4}}, {1, 2}}},
                   0,
                   "Error: Verify failed at address 008002: wrote 03, read nothing (the board sent "
                   "2 of 4 bytes)\n"
                   "Error: 0 of 4 bytes differ, 2 not read back"},
        ReportCase{"EmptyReplyAndUnreadRangesAfterIt",
                   {{{0x001000, {7, 8}}, {}}},
                   3,
                   "Error: Verify failed at address 001000: wrote 07, read nothing (the board sent "
                   "0 of 2 bytes)\n"
                   "Error: 0 of 5 bytes differ, 5 not read back"},
        ReportCase{"DifferenceBeforeTheShortEnd",
                   {{{0x001000, {7, 8, 9}}, {7, 0}}},
                   0,
                   "Error: Verify failed at address 001001: wrote 08, read 00\n"
                   "Error: 1 of 3 bytes differ, 1 not read back"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The memory a memory upload leaves: what the records wrote, the last write
// of each address winning, as address-ordered runs of reads.
std::vector<VerifyRange> ranges_of(const Bytes& records) {
  ZbinWalk walk = memory_records(records);
  // A malformed stream would otherwise show up only as puzzling ranges in the caller.
  EXPECT_FALSE(walk.error);
  return memory_verify_ranges(walk.records);
}

TEST(MemoryVerifyRanges, LaterRecordWinsAndNeighboursJoin) {
  // 2000..2003 first, then 1FFE..2001 over its start, then 2004 right after it.
  auto ranges = ranges_of(stream({record(0x2000, {1, 2, 3, 4}), record(0x1FFE, {9, 9, 8, 8}),
                                  record(0x2004, {5}), record(0x050000, {6}), record(0, {})}));
  // The first three records cover 1FFE to 2004 without a hole and make one range of 7 bytes; the
  // record at 050000 stands alone.
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].address, 0x1FFEu);
  // The second record puts 8, 8 over the 1, 2 at 2000 and 2001, while 3 and 4 survive from the
  // first and 5 follows from the third.
  EXPECT_EQ(ranges[0].expected, (Bytes{9, 9, 8, 8, 3, 4, 5}));
  EXPECT_EQ(ranges[1].address, 0x050000u);
  EXPECT_EQ(ranges[1].expected, Bytes{6});
}

TEST(MemoryVerifyRanges, ReadsStayWithinTheMemoryReadLength) {
  // Two full records back to back: 131070 bytes, read as two reads of 65535.
  const Bytes a = counting(65535, 0), b = counting(65535, 1);
  // The second record starts at 0x010000 + 65535 = 0x01FFFF, right behind the first. The two are
  // neighbours and would join but for the length limit, so the split falls exactly between them.
  auto ranges = ranges_of(stream({record(0x010000, a), record(0x01FFFF, b), record(0, {})}));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].address, 0x010000u);
  EXPECT_EQ(ranges[0].expected, a);
  EXPECT_EQ(ranges[1].address, 0x01FFFFu);
  EXPECT_EQ(ranges[1].expected, b);
}

// The three bytes go to FFFFFE, FFFFFF and 000000. Ranges come in address order, so the wrapped
// last byte is listed first, and no range runs across the top of memory.
TEST(MemoryVerifyRanges, RecordPastTheTopWrapsToAddressZero) {
  auto ranges = ranges_of(stream({record(0xFFFFFE, {1, 2, 3}), record(0, {})}));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].address, 0x000000u);
  EXPECT_EQ(ranges[0].expected, Bytes{3});
  EXPECT_EQ(ranges[1].address, 0xFFFFFEu);
  EXPECT_EQ(ranges[1].expected, (Bytes{1, 2}));
}

}  // namespace
}  // namespace qor
