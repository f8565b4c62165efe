#include "run/pattern_limits.h"

#include <fmt/format.h>

namespace qor {
namespace {

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the call that starts at `at` (just after "(?"), or 0.
std::size_t call_length(std::string_view pattern, std::size_t at) {
  const std::string_view rest = pattern.substr(at);
  std::size_t length = 0;
  if (rest.starts_with("R"))
    length = 1;
  else if (rest.starts_with("&"))
    length = 1;
  else if (rest.starts_with("P>"))
    length = 2;
  else if (!rest.empty() && (rest[0] == '+' || rest[0] == '-') && rest.size() > 1 && digit(rest[1]))
    length = 2;
  else if (!rest.empty() && digit(rest[0]))
    length = 1;
  if (length == 0) return 0;
  const std::size_t close = rest.find(')', length);
  return close == std::string_view::npos ? rest.size() : close + 1;
}

// Where the bracket that opens at `at` ends (the index after its ']').
std::size_t after_bracket(std::string_view pattern, std::size_t at) {
  std::size_t i = at + 1;
  if (i < pattern.size() && pattern[i] == '^') ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a ']' first is itself
  while (i < pattern.size() && pattern[i] != ']') {
    if (pattern[i] == '\\') {
      i += 2;
    } else if (pattern[i] == '[' && i + 1 < pattern.size() &&
               (pattern[i + 1] == ':' || pattern[i + 1] == '.' || pattern[i + 1] == '=')) {
      // [:alpha:], [.a.], [=a=]: their ']' ends them, not the bracket.
      const std::size_t end = pattern.find(std::string{pattern[i + 1], ']'}, i + 2);
      i = end == std::string_view::npos ? pattern.size() : end + 2;
    } else {
      ++i;
    }
  }
  return i + 1;
}

}  // namespace

std::optional<std::string> pattern_limit_fault(std::string_view pattern) {
  if (const std::size_t length = code_points(pattern); length > MAX_PATTERN_LENGTH)
    return fmt::format("a pattern of at most {} characters, not {}", MAX_PATTERN_LENGTH, length);
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.substr(i).starts_with("\\Q")) {
      const std::size_t end = pattern.find("\\E", i + 2);
      i = end == std::string_view::npos ? pattern.size() : end + 2;
    } else if (pattern[i] == '\\') {
      i += 2;
    } else if (pattern[i] == '[') {
      i = after_bracket(pattern, i);
    } else if (pattern.substr(i).starts_with("(?")) {
      if (const std::size_t length = call_length(pattern, i + 2))
        return fmt::format("a pattern may not call itself or a group: '{}'",
                           pattern.substr(i, length + 2));
      i += 2;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace qor
