#include "text/script_text.h"

#include "text/encoding_utf8.h"

namespace qor {

std::optional<ScriptText::Found> ScriptText::search(const ScriptRegex& pattern) const {
  // The end of the text so far ends neither a line nor a word: more may come.
  auto flags = boost::regex_constants::match_not_eol | boost::regex_constants::match_not_eow;
  // What came before (kept one character back) decides whether the start is
  // a line start or a word boundary.
  if (before_ > 0) flags |= boost::regex_constants::match_prev_avail;
  const auto first = text_.cbegin() + static_cast<std::ptrdiff_t>(before_);
  boost::match_results<std::u32string::const_iterator> found;
  if (!boost::regex_search(first, text_.cend(), found, pattern, flags)) return std::nullopt;
  return Found{static_cast<std::size_t>(found[0].first - first),
               static_cast<std::size_t>(found[0].second - first)};
}

void ScriptText::drop_until(std::size_t end) {
  if (end == 0) return;
  // The match's last character stays, as the one before what follows.
  text_.erase(0, before_ + end - 1);
  before_ = 1;
}

void ScriptText::bound() {
  const std::size_t size = text_.size() - before_;
  if (size <= MATCH_WINDOW) return;
  std::size_t cut = size - MATCH_WINDOW;
  const std::u32string_view kept = text();
  const std::size_t line = kept.find(U'\n', cut);
  if (line != std::u32string_view::npos && line - cut < MATCH_WINDOW / 4) cut = line + 1;
  drop_until(cut);
}

std::string ScriptText::line_around(std::size_t begin, std::size_t end) const {
  const std::u32string_view text = this->text();
  const std::size_t before = text.rfind(U'\n', begin == 0 ? 0 : begin - 1);
  const std::size_t start = before == std::u32string_view::npos || before >= begin ? 0 : before + 1;
  std::size_t stop = text.find(U'\n', end);
  if (stop == std::u32string_view::npos) stop = text.size();
  std::u32string line(text.substr(start, stop - start));
  while (!line.empty() && line.back() == U'\r') line.pop_back();
  for (char32_t& c : line)
    if ((c < 0x20 && c != U'\t') || (c >= 0x7f && c < 0xa0)) c = U'.';
  std::string utf8;
  append_utf8(utf8, line);
  return utf8;
}

}  // namespace qor
