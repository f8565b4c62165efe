/*
 * Checks, through one table of texts, which ones parse_seconds turns into milliseconds and which
 * it refuses with no value.
 */
#include "base/decimal.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

using std::chrono::milliseconds;

TEST(Seconds, DecimalNumbersOfSecondsToTheMillisecond) {
  struct Case {
    const char* text;
    std::optional<milliseconds> expected;
  };
  // Fractions round to the nearest millisecond: 1.23456 s is 1234.56 ms and gives 1235, while
  // 0.0004 s gives 0. The largest value taken is 1000000 s; 1000001 is refused, as are signs,
  // exponents and a leading space.
  const Case cases[] = {
      {"5", milliseconds(5000)},
      {"2.5", milliseconds(2500)},
      {".5", milliseconds(500)},
      {"3.", milliseconds(3000)},
      {"0", milliseconds(0)},
      {"007", milliseconds(7000)},
      {"0.0004", milliseconds(0)},
      {"0.0005", milliseconds(1)},
      {"1.23456", milliseconds(1235)},
      {"1000000", milliseconds(1'000'000'000)},
      {"1000001", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_seconds(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qor
