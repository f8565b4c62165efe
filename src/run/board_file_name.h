// The file of one board in a run on several boards: `-o dump-{name}.bin`
// gives each board its own file, {name} standing for the board's name made
// safe for a file name.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// Whether `pattern` holds the field "{name}".
bool has_board_name_field(std::string_view pattern);

// The board's name as part of a file name: each run of characters other than
// letters, digits, '.', '_' and '-' becomes one '-', and none at either end
// ("/dev/ttyUSB1" gives "dev-ttyUSB1", "rfc2217://rack3:4001"
// "rfc2217-rack3-4001"); "board" when nothing is left.
std::string file_safe_name(std::string_view board);

// `pattern` with every "{name}" replaced by file_safe_name(board).
std::string board_file_name(std::string_view pattern, std::string_view board);

}  // namespace qor
