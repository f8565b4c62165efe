// The read-back commands of --verify over the fake port: which reads go out,
// and what a reply that differs or ends early makes of the run.
#include "upload/verify.h"

#include <gtest/gtest.h>

#include "link/hex.h"
#include "support/link_exchange.h"
#include "support/zbin_builder.h"

namespace qor {
namespace {

using testing::LinkCase;
using testing::record;
using testing::stream;

auto memory(Bytes records) {
  // The closure owns the bytes, because the suite's parameters are built before any case runs and
  // the argument would be gone by then.
  return [records = std::move(records)](QORSerial& link) {
    ZbinWalk walk = memory_records(records);
    verify_memory(link, walk.records);
  };
}
auto flash(Bytes image) {
  // Only the image is passed, no address: the read starts at flash offset zero, while messages add
  // 0x8000, so a difference at offset 2 is reported as 008002.
  return [image = std::move(image)](QORSerial& link) { verify_flash(link, image); };
}

using Tokens = std::vector<std::string>;
// Joins the expected tokens of consecutive commands. The left side is taken by value, so the
// shared constants stay unchanged.
Tokens operator+(Tokens a, const Tokens& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// After 55 AA 03 come three address bytes, low byte first, so 00 10 00 is 0x001000, and then two
// length bytes, 03 00 for 3.
const Tokens READ_1000_3 = {"55", "AA", "03", "00", "10", "00", "03", "00"};
// The same layout: 00 00 02 is address 0x020000 and 02 00 is a length of 2.
const Tokens READ_020000_2 = {"55", "AA", "03", "00", "00", "02", "02", "00"};

class Verify : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Verify, ReadsBackAndCompares) { EXPECT_LINK_CASE(GetParam()); }

// Each case pairs the port's scripted replies with the tokens that must go out, so a read too many
// fails as surely as a wrong message. In the short-reply case 2 bytes of the first range are
// missing and the 2 of the second are never requested, which makes "4 not read back". The flash
// commands carry a three-byte length, 03 00 00, where memory reads carry two. An empty image sends
// nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, Verify,
    ::testing::Values(
        LinkCase{"MemoryEachRunReadAtItsAddress",
                 {"CC", "01 02 03", "", "CC", "0A 0B"},
                 memory(stream({record(0x001000, {1, 2, 3}), record(0x020000, {10, 11}),
                                record(0, {})})),
                 READ_1000_3 + READ_020000_2,
                 "Verified 5 bytes\n"},
        LinkCase{"MemoryDifferenceEndsTheRun",
                 {"CC", "01 02 03", "", "CC", "0A FF"},
                 memory(stream({record(0x001000, {1, 2, 3}), record(0x020000, {10, 11}),
                                record(0, {})})),
                 READ_1000_3 + READ_020000_2,
                 "Error: Verify failed at address 020001: wrote 0B, read FF\n"
                 "Error: 1 of 5 bytes differ\n",
                 1},
        // The board stopped answering: its silence is a failure, and the
        // second range is not asked for.
        LinkCase{"MemoryShortReplyStopsTheReadBack",
                 {"CC", "01", ""},
                 memory(stream({record(0x001000, {1, 2, 3}), record(0x020000, {10, 11}),
                                record(0, {})})),
                 READ_1000_3,
                 "Error: Verify failed at address 001001: wrote 02, read nothing (the board sent "
                 "1 of 3 bytes)\n"
                 "Error: 0 of 5 bytes differ, 4 not read back\n",
                 1},
        LinkCase{"FlashWholeImageFromOffsetZero",
                 {"CC", "AA BB CC"},
                 flash({0xAA, 0xBB, 0xCC}),
                 {"55", "AA", "08", "00", "00", "00", "03", "00", "00"},
                 "Verified 3 bytes\n"},
        LinkCase{"FlashAddressIsTheBoardAddress",
                 {"CC", "AA BB 33"},
                 flash({0xAA, 0xBB, 0xCC}),
                 {"55", "AA", "08", "00", "00", "00", "03", "00", "00"},
                 "Error: Verify failed at address 008002: wrote CC, read 33\n"
                 "Error: 1 of 3 bytes differ\n",
                 1},
        LinkCase{"EmptyFlashImageReadsNothing", {}, flash({}), {}, "Verified 0 bytes\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qor
