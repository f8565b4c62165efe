/*
 * Checks which line of a board's error text becomes its headline: blank lines are skipped, the
 * line ending goes with its carriage return, and text of blank lines alone gives an empty
 * headline.
 */
#include "rack/board_run.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(ErrorHeadline, FirstLineThatIsNotBlank) {
  const std::pair<std::string, std::string> cases[] = {
      {"Error: Verify failed\nmore", "Error: Verify failed"},
      {"\n\nWrite Failed\n", "Write Failed"},
      {" \n\t\r\nError: the board stopped\r\nsecond", "Error: the board stopped"},
      {"\n \n", ""},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(error_headline(text), line) << text;
}

}  // namespace
}  // namespace qor
