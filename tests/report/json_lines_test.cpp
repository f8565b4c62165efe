#include "report/json_lines.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

// A board's reply may hold any bytes: those that are not UTF-8 become
// U+FFFD, one each, and the valid ones around them stay.
TEST(JsonLine, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  RunEvent event{"identify"};
  event.add("cpu",
            "V\xff"
            "e\xc3\xa9s\xc3");
  EXPECT_EQ(json_line(event, "b\xfe"),
            "{\"event\":\"identify\",\"board\":\"b\xef\xbf\xbd\",\"cpu\":\"V\xef\xbf\xbd"
            "e\xc3\xa9s\xef\xbf\xbd\"}\n");
}

}  // namespace
}  // namespace qor
