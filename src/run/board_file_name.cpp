/*
 * Makes a board's file name by filling its cleaned name into a pattern.
 */
#include "run/board_file_name.h"

#include <cctype>

namespace qor {
namespace {

constexpr std::string_view FIELD = "{name}";

bool safe(char c) {
  // The cast matters: isalnum() is undefined for a negative char.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
}

}  // namespace

bool has_board_name_field(std::string_view pattern) {
  return pattern.find(FIELD) != std::string_view::npos;
}

std::string file_safe_name(std::string_view board) {
  std::string name;
  bool gap = false;
  for (char c : board) {
    if (!safe(c)) {
      gap = true;
      continue;
    }
    // A name never begins with '.' ("..", a hidden file) or '-' (an option).
    if (name.empty() && (c == '.' || c == '-')) continue;
    // The '-' waits for the next character kept, so a gap at the end adds none: "a//b:" gives
    // "a-b".
    if (gap && !name.empty()) name += '-';
    gap = false;
    name += c;
  }
  return name.empty() ? "board" : name;
}

std::string board_file_name(std::string_view pattern, std::string_view board) {
  const std::string safe_name = file_safe_name(board);
  std::string name;
  for (std::size_t at = 0;;) {
    const std::size_t field = pattern.find(FIELD, at);
    // After the last field, `field` is npos and the length runs past the end, so substr() takes
    // all that is left.
    name += pattern.substr(at, field - at);
    if (field == std::string_view::npos) return name;
    name += safe_name;
    at = field + FIELD.size();
  }
}

}  // namespace qor
