#include "run/board_file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
namespace {

TEST(BoardFileName, BoardNamesMadeSafeForAFileName) {
  struct Case {
    std::string board;
    std::string safe;
  };
  const std::vector<Case> cases = {
      {"/dev/ttyUSB1", "dev-ttyUSB1"},
      {"rfc2217://rack3:4001", "rfc2217-rack3-4001"},
      {"socket://[::1]:4001", "socket-1-4001"},
      {"COM5", "COM5"},
      {"\\\\.\\COM10", "COM10"},
      {"A9X3_k.2-b", "A9X3_k.2-b"},  // a USB serial number stays as it is
      {"a  b\tc", "a-b-c"},          // a run of unsafe characters is one '-'
      {"port/", "port"},             // none at the end
      // Never a hidden file, a way up the folders or an option.
      {"../../etc/passwd", "etc-passwd"},
      {".hidden", "hidden"},
      {"-rf", "rf"},
      {"caf\xc3\xa9", "caf"},
      {"", "board"},
      {"///", "board"},
      {"..", "board"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_safe_name(c.board), c.safe) << c.board;
}

TEST(BoardFileName, EveryNameFieldReplaced) {
  struct Case {
    std::string pattern;
    std::string board;
    bool has_field;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"dump-{name}.bin", "/dev/ttyUSB1", true, "dump-dev-ttyUSB1.bin"},
      {"{name}", "COM5", true, "COM5"},
      {"out/{name}/{name}.raw", "A9X3", true, "out/A9X3/A9X3.raw"},
      {"{name}{name}", "../x", true, "xx"},
      {"dump.bin", "COM5", false, "dump.bin"},
      {"dump-{NAME}.bin", "COM5", false, "dump-{NAME}.bin"},
      {"dump-{name.bin", "COM5", false, "dump-{name.bin"},
      {"{{name}}", "COM5", true, "{COM5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(has_board_name_field(c.pattern), c.has_field);
    EXPECT_EQ(board_file_name(c.pattern, c.board), c.file);
  }
}

}  // namespace
}  // namespace qor
