#include "link/identify.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "link/hex.h"
#include "support/board_record.h"
#include "support/fake_port.h"

namespace qor {
namespace {

using testing::FakePort;
using testing::qor_record;

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct InfoCase {
  std::string name;
  Bytes reply;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of dumping
// the struct's bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class BoardInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(BoardInfo, PrintsBootloaderCpuAndBoard) {
  std::ostringstream text;
  Output out(text);
  print_board_info(GetParam().reply, out);
  out.finish();
  EXPECT_EQ(text.str(), GetParam().expected);
}

Bytes with_tail(Bytes record, Bytes tail) {
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

// The record must not be empty, as pop_back on an empty vector is undefined.
Bytes without_last(Bytes record) {
  record.pop_back();
  return record;
}

// CPU byte 4 of a QOR record and byte 3 of a PXN one use the same values: 1 is Brontel, 2 is
// Vessa. A QOR record names its board by the leading letters, and only JUV prints its variant. A
// PXN reply ignores those letters and goes by byte 4: 'A' and 'C' give Juvrel, 'X' gives KDV, even
// behind the text "JUV".
INSTANTIATE_TEST_SUITE_P(
    Records, BoardInfo,
    ::testing::Values(
        InfoCase{"Empty", {}, "Error: Unable to get Board Info\n"},
        InfoCase{"QorKdvVessa", qor_record("KDV", 'A', 0x02),
                 "Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n"},
        InfoCase{"QorJuvrelBrontel", qor_record("JUV", 'B', 0x01),
                 "Running QOR Bootloader\nCPU Type: Brontel -  Board Type: Juvrel B\n"},
        // "Unkown Board Type" (sic) is the line the program has always printed;
        // scripts that read the board info match it, so it is kept letter for letter.
        InfoCase{"QorUnknownCpuAndBoard", qor_record("ABC", 'A', 0x03),
                 "Running QOR Bootloader\nUnknown CPU Type -  Unkown Board Type\n"},
        InfoCase{"QorLongerRecord", with_tail(qor_record("KDV", 'A', 0x01), {0x11, 0x22}),
                 "Running QOR Bootloader\nCPU Type: Brontel -  Board Type: KDV\n"},
        // "QO" without its "R" is no QOR record: bytes 3 and 4 are read the PXN way.
        InfoCase{"QorCutShortIsPxn", without_last(qor_record("KDV", '\x01', 'X')),
                 "Running PXN Bootloader\nCPU Type: Brontel -  Board Type: KDV\n"},
        InfoCase{"PxnJuvrel", Bytes{0x00, 0x00, 0x00, 0x01, 'C'},
                 "Running PXN Bootloader\nCPU Type: Brontel -  Board Type: Juvrel C\n"},
        InfoCase{"PxnJuvrelA", Bytes{0x00, 0x00, 0x00, 0x02, 'A', 0x99},
                 "Running PXN Bootloader\nCPU Type: Vessa -  Board Type: Juvrel A\n"},
        InfoCase{"PxnKdvWhateverBoardCode", with_tail(text_bytes("JUV"), {0x02, 'X'}),
                 "Running PXN Bootloader\nCPU Type: Vessa -  Board Type: KDV\n"},
        InfoCase{"PxnLowerCaseLetterUnknown", Bytes{0x00, 0x00, 0x00, 0x02, 'a'},
                 "Running PXN Bootloader\nCPU Type: Vessa -  Unkown Board Type\n"},
        InfoCase{"PxnOneByte", Bytes{0x00},
                 "Running PXN Bootloader\nUnknown CPU Type -  Unkown Board Type\n"},
        InfoCase{"PxnFourBytesNoBoard", Bytes{0x00, 0x00, 0x00, 0x01},
                 "Running PXN Bootloader\nCPU Type: Brontel -  Unkown Board Type\n"}),
    [](const auto& test) { return test.param.name; });

TEST(WholeBoardRecord, OnlyARecordOfOneLayoutsLength) {
  const struct {
    const char* name;
    Bytes reply;
    bool whole;
  } cases[] = {
      {"Qor", qor_record("KDV", 'A', 0x02), true},
      {"QorLonger", with_tail(qor_record("JUV", 'B', 0x01), {0x11}), true},
      {"QorCutShort", without_last(qor_record("KDV", 'A', 0x02)), false},
      {"QorBoardCodeOnly", with_tail(text_bytes("JUV"), {'B', 0x01, 0x00}), false},
      {"Pxn", Bytes{0x00, 0x00, 0x00, 0x01, 'C'}, true},
      {"PxnOneByte", Bytes{0xFF}, false},
      {"PxnFourBytes", Bytes{0x00, 0x00, 0x00, 0x01}, false},
      {"Empty", Bytes{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_board_record(c.reply), c.whole) << c.name;
}

TEST(IdentifyBoard, EchoAtVerbosityTwoContinuesIntoBootloaderLine) {
  FakePort port;
  port.reply_hex("CC");
  port.reply(qor_record("KDV", 'A', 0x02));
  std::ostringstream text;
  Output out(text);
  QORSerial link(port, 2, out, system_env());
  identify_board(link);
  out.finish();
  EXPECT_EQ(port.write_tokens(), (std::vector<std::string>{"55", "AA", "04"}));
  EXPECT_EQ(text.str(), "55  AA  04  Running QOR Bootloader\nCPU Type: Vessa -  Board Type: KDV\n");
}

TEST(IdentifyBoard, SilentBoardIsReportedAndRunGoesOn) {
  FakePort port;
  std::ostringstream text;
  Output out(text);
  QORSerial link(port, 0, out, system_env());
  identify_board(link);
  EXPECT_EQ(text.str(),
            "Error reading from serial port /dev/fake0, no acknowledgement byte arrived within "
            "the read timeout\nError: Unable to get Board Info\n");
}

}  // namespace
}  // namespace qor
