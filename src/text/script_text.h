// The board's recent text as a terminal script searches it (terminal_script.h):
// the characters that came after a point (the board's first character, or
// the end of an earlier match), at most MATCH_WINDOW of them, the oldest
// dropped first.
//
// A search treats the text as what it is, the part of the board's text
// that has come so far: ^ matches only where a line of the board's starts
// (the text's start only when nothing came before it; the character before
// it is kept to tell), and $ only where one ends, so that "^result: 0$" waits
// for the line end rather than matching "result: 0" of "result: 01" before
// its "1" has come. Nor is the end of the text so far the end of a word for
// \b. Pure: no locking, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/script_pattern.h"

namespace qor {

// The most text kept for matching, in characters (each chunk searches it
// again, so it is kept small); older text is dropped.
inline constexpr std::size_t MATCH_WINDOW = 4096;

class ScriptText {
 public:
  struct Found {
    std::size_t begin;  // offsets into text()
    std::size_t end;
  };

  void append(std::u32string_view text) { text_.append(text); }
  // The first match of `pattern` in text(). Throws std::runtime_error when
  // the search grows too complex (Boost.Regex bounds its work).
  std::optional<Found> search(const ScriptRegex& pattern) const;
  // Drops text() up to `end`: later searches start there.
  void drop_until(std::size_t end);
  // Keeps the last MATCH_WINDOW characters, from a line start where one is
  // near.
  void bound();

  std::u32string_view text() const { return std::u32string_view(text_).substr(before_); }
  // The line around [begin, end) of text() in UTF-8, its control characters
  // shown as '.', without its line end.
  std::string line_around(std::size_t begin, std::size_t end) const;

 private:
  std::u32string text_;     // the character before text() (if any), then text()
  std::size_t before_ = 0;  // 1 once something came before text()
};

}  // namespace qor
