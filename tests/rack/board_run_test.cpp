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

TEST(BoardStatus, InterruptedIs130WithOrWithoutStrict) {
  BoardResult result;
  result.error = "interrupted";
  result.kind = FailureKind::interrupted;
  result.interrupted = true;
  EXPECT_EQ(board_status(result, false), 130);
  EXPECT_EQ(board_status(result, true), 130);
  result = BoardResult{};
  result.error = "Error: Verify failed";
  result.kind = FailureKind::verify;
  EXPECT_EQ(board_status(result, false), 1);
  EXPECT_EQ(board_status(result, true), 6);
  EXPECT_EQ(board_status(BoardResult{}, true), 0);
}

}  // namespace
}  // namespace qor
