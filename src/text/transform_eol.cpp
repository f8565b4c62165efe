/*
 * Converts between LF and the line ends used on the port; a swap that keeps the length is done in
 * place.
 */
#include <algorithm>

#include "text/transform.h"

namespace qor {

std::u32string CRLF::tx(std::u32string text) const {
  // Counting first returns a text without LF uncopied and sizes the result: "a\nb" needs 3 + 1 =
  // 4.
  const auto lfs = static_cast<std::size_t>(std::count(text.begin(), text.end(), U'\n'));
  if (lfs == 0) return text;
  std::u32string out;
  out.reserve(text.size() + lfs);
  for (char32_t c : text) {
    if (c == U'\n') out += U'\r';
    out += c;
  }
  return out;
}

std::u32string CR::rx(std::u32string text) const {
  std::replace(text.begin(), text.end(), U'\r', U'\n');
  return text;
}

std::u32string CR::tx(std::u32string text) const {
  std::replace(text.begin(), text.end(), U'\n', U'\r');
  return text;
}

}  // namespace qor
