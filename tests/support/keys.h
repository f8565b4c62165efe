// The keys the terminal tests press, each the one control character it is:
// the default exit key and menu key, and the keys the menu takes after the
// menu key. They are byte strings, as typed into a pseudo-terminal, so that
// `MENU_KEY + CTRL_R` is the two keys in a row; console_keys() turns typed
// bytes into the characters a FakeConsole hands to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace qor::testing {

inline const std::string EXIT_KEY = "\x1d";  // Ctrl+]
inline const std::string MENU_KEY = "\x14";  // Ctrl+T

// After the menu key.
inline const std::string CTRL_A = "\x01";  // change the encoding
inline const std::string CTRL_F = "\x06";  // edit the filters
inline const std::string CTRL_L = "\x0c";  // next end of line
inline const std::string CTRL_R = "\x12";  // upload again (with --watch)
inline const std::string CTRL_U = "\x15";  // upload a file

// The typed keys as the console's characters, one for each byte.
inline std::u32string console_keys(std::string_view typed) { return {typed.begin(), typed.end()}; }

}  // namespace qor::testing
