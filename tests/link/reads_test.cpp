#include "link/reads.h"

#include <gtest/gtest.h>

#include "link/hex.h"
#include "run/address.h"
#include "support/link_exchange.h"

namespace qor {
namespace {

using testing::LinkCase;

const std::string ADDRESS_AND_LENGTH =
    "Error: you must provide the address and the length with which to read from\n";
const std::string FLASH_HEADER = "Reading from flash... \nStarting at address 0x0000\n";

// The bytes 00, 01, 02, ... as spaced upper-case hex, n of them.
std::string counting(int n) {
  // The cast keeps the low eight bits, so beyond 256 bytes the values would start again at 00.
  Bytes bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return separate_hex(bytes);
}

// Captures by value, since the lambda runs long after this function has returned. The address text
// is converted only then, and a missing one is passed on as nullopt.
auto memory(std::optional<std::string> address, long length) {
  return [address, length](QORSerial& link) {
    read_memory(link, address ? convert_address(*address) : std::nullopt, length);
  };
}
auto flash(long length) {
  return [length](QORSerial& link) { read_flash(link, length); };
}

// Neither row ends in a space; a case adds one itself where another row follows.
const std::string ROW_0_15 = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
const std::string ROW_16_31 = "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F";

// Both suites below instantiate this class. Their prefixes, Memory and Flash, keep shared case
// names such as LargestLength apart.
class Read : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Read, WritesAndDumps) { EXPECT_LINK_CASE(GetParam()); }

// After 55 AA and code 03 come three address bytes and two length bytes, low byte first: 011234
// with 32 bytes is 34 12 01 20 00, and a length of 256 is 00 01. Hence 0xFFFF is the largest
// length. A missing address, a zero length or 0x10000 ends the run with nothing written, although
// CC is queued. The dump follows the bytes that came, not the length asked for: two bytes out of
// 256 make one short row, and none make no row.
INSTANTIATE_TEST_SUITE_P(
    Memory, Read,
    ::testing::Values(
        LinkCase{"TwoRowsLabelledFromAddress",
                 {"CC", counting(32)},
                 memory("011234", 32),
                 {"55", "AA", "03", "34", "12", "01", "20", "00"},
                 "Reading from memory...\n11234:\t" + ROW_0_15 + " \n11244:\t" + ROW_16_31 + "\n"},
        LinkCase{"SixteenBytesOneRowWithoutTrailingSpace",
                 {"CC", counting(16)},
                 memory("7E2000", 16),
                 {"55", "AA", "03", "00", "20", "7E", "10", "00"},
                 "Reading from memory...\n7E2000:\t" + ROW_0_15 + "\n"},
        LinkCase{"SeventeenBytes",
                 {"CC", counting(17)},
                 memory("000000", 17),
                 {"55", "AA", "03", "00", "00", "00", "11", "00"},
                 "Reading from memory...\n0:\t" + ROW_0_15 + " \n10:\t10\n"},
        LinkCase{"ShortReplyDumpedAsItCame",
                 {"CC", "AB CD"},
                 memory("00ff00", 256),
                 {"55", "AA", "03", "00", "FF", "00", "00", "01"},
                 "Reading from memory...\nFF00:\tAB CD\n"},
        LinkCase{"EmptyReplyPrintsNoRows",
                 {"CC"},
                 memory("011234", 4),
                 {"55", "AA", "03", "34", "12", "01", "04", "00"},
                 "Reading from memory...\n"},
        LinkCase{"LargestLength",
                 {"CC"},
                 memory("011234", 0xFFFF),
                 {"55", "AA", "03", "34", "12", "01", "FF", "FF"},
                 "Reading from memory...\n"},
        LinkCase{"EchoContinuesIntoFirstRow",
                 {"CC", "01 02"},
                 memory("011234", 2),
                 {"55", "AA", "03", "34", "12", "01", "02", "00"},
                 "Reading from memory...\n55  AA  03  34  12  01  02  00  11234:\t01 02\n",
                 0,
                 2},
        LinkCase{"NoAddressEndsRun", {"CC"}, memory(std::nullopt, 32), {}, ADDRESS_AND_LENGTH, 1},
        LinkCase{"NoLengthEndsRun", {"CC"}, memory("011234", 0), {}, ADDRESS_AND_LENGTH, 1},
        LinkCase{"LengthBeyondFieldEndsRun",
                 {"CC"},
                 memory("011234", 0x10000),
                 {},
                 "Error: Invalid length. A memory read takes at most 65535 (0xFFFF) bytes\n",
                 1}),
    [](const auto& test) { return test.param.name; });

// Code 08 is followed by three zero address bytes and a three-byte length, low byte first, so
// 0x123456 goes out as 56 34 12 and 0xFFFFFF is the limit. On a silent board 08 is held back but
// the six argument bytes are still sent; the read then brings nothing, so no row follows the
// error. A length of 0 or 0x1000000 is refused before the header is printed or a byte is written.
INSTANTIATE_TEST_SUITE_P(
    Flash, Read,
    ::testing::Values(
        LinkCase{"FromAddressZero",
                 {"CC", counting(20)},
                 flash(20),
                 {"55", "AA", "08", "00", "00", "00", "14", "00", "00"},
                 FLASH_HEADER + "0:\t" + ROW_0_15 + " \n10:\t10 11 12 13\n"},
        LinkCase{"LengthLowMiddleHigh",
                 {"CC"},
                 flash(0x123456),
                 {"55", "AA", "08", "00", "00", "00", "56", "34", "12"},
                 FLASH_HEADER},
        LinkCase{"LargestLength",
                 {"CC"},
                 flash(0xFFFFFF),
                 {"55", "AA", "08", "00", "00", "00", "FF", "FF", "FF"},
                 FLASH_HEADER},
        LinkCase{"SilentBoardStillSendsArguments",
                 {},
                 flash(1),
                 {"55", "AA", "00", "00", "00", "01", "00", "00"},
                 FLASH_HEADER +
                     "Error reading from serial port /dev/fake0, no acknowledgement byte arrived "
                     "within the read timeout\n"},
        LinkCase{"NoLengthEndsRun",
                 {"CC"},
                 flash(0),
                 {},
                 "Error: you must provide the length of data to read\n",
                 1},
        LinkCase{"LengthBeyondFieldEndsRun",
                 {"CC"},
                 flash(0x1000000),
                 {},
                 "Error: Invalid length. A flash read takes at most 16777215 (0xFFFFFF) bytes\n",
                 1}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qor
