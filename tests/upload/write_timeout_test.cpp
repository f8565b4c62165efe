#include "upload/write_timeout.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using namespace std::chrono_literals;

LineSettings line(long baudrate) {
  LineSettings settings;
  settings.baudrate = baudrate;
  return settings;
}

// The fixed 2 s plus 2 KiB of line time, rounded up to the millisecond: the
// figures the header gives (2.2 s, 4.1 s and 19 s). A line-time term taken
// in the wrong unit is off by a factor of a thousand in one direction or the
// other, and a slow line would fail as one that stopped taking data.
TEST(UploadWriteTimeout, IsTwoSecondsPlusTheLineTimeOfTwoKibibytes) {
  const struct {
    long baudrate;
    std::chrono::milliseconds expected;
  } cases[] = {
      {115200, 2178ms},  // 20480 bits: 177.8 ms
      {9600, 4134ms},    // 2133.3 ms
      {1200, 19067ms},   // 17066.7 ms
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baudrate);
    EXPECT_EQ(upload_write_timeout(line(c.baudrate)), c.expected);
  }
}

// A parity bit and a second stop bit lengthen every byte on the line.
TEST(UploadWriteTimeout, CountsEveryBitOfTheFrame) {
  LineSettings settings = line(9600);
  settings.parity = 'E';
  settings.stopbits = 2;
  EXPECT_EQ(upload_write_timeout(settings), 2000ms + 2560ms);  // 12 bits a byte
}

}  // namespace
}  // namespace qor
