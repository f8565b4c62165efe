#include "text/line_stamper.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "text/encoding_utf8.h"

namespace qor {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

const system_clock::time_point BASE = system_clock::from_time_t(1'800'000'000) + 250ms;

// The stamp of the chunk with this index (the fake clock's time for it).
std::string at(int chunk) { return time_stamp(BASE + chunk * 1s); }

TEST(TimeStamp, LocalTimeWithMilliseconds) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 13;
  local.tm_min = 4;
  local.tm_sec = 5;
  local.tm_isdst = -1;
  const auto when = system_clock::from_time_t(std::mktime(&local)) + 7ms;
  EXPECT_EQ(time_stamp(when), "13:04:05.007 ");
  EXPECT_EQ(time_stamp(when + 993ms), "13:04:06.000 ");
}

// Chunks as they are read one after another; each line is stamped with the
// time of the chunk that brought its first character.
TEST(LineStamper, StampsEachLineWithTheTimeOfItsFirstCharacter) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string expected;
  };
  const Case cases[] = {
      {"two lines in one chunk", {"ab\ncd\n"}, at(0) + "ab\n" + at(0) + "cd\n"},
      {"a line split across reads", {"ab", "c\nd", "e\n"}, at(0) + "abc\n" + at(1) + "de\n"},
      {"the next line starts with its own first byte", {"ab\n", "", "cd\n"},
       at(0) + "ab\n" + at(2) + "cd\n"},
      {"a prompt is shown at once and finished unstamped", {"login: ", "root\n"},
       at(0) + "login: root\n"},
      {"empty lines", {"\n\n"}, at(0) + "\n" + at(0) + "\n"},
      {"CR LF ends a line once", {"a\r", "\nb"}, at(0) + "a\r\n" + at(1) + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int chunk = 0;
    LineStamper stamper([&chunk] { return BASE + chunk * 1s; });
    LineStamper byte_stamper([&chunk] { return BASE + chunk * 1s; });
    std::string text, bytes;
    for (; chunk < static_cast<int>(c.chunks.size()); ++chunk) {
      const std::string& piece = c.chunks[static_cast<std::size_t>(chunk)];
      append_utf8(text, stamper.stamp(std::u32string(piece.begin(), piece.end())));
      const Bytes stamped = byte_stamper.stamp(Bytes(piece.begin(), piece.end()));
      bytes.append(stamped.begin(), stamped.end());
    }
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(bytes, c.expected);
  }
}

TEST(LineStamper, ReadsTheClockOnlyForChunksThatStartALine) {
  int reads = 0;
  LineStamper stamper([&reads] {
    ++reads;
    return BASE;
  });
  stamper.stamp(U"a");
  stamper.stamp(U"b");
  stamper.stamp(U"");
  EXPECT_EQ(reads, 1);
  stamper.stamp(U"\nc\nd\n");
  EXPECT_EQ(reads, 2);
}

}  // namespace
}  // namespace qor
