// The regular expressions of a terminal script (--expect, --fail): ECMAScript
// as Boost.Regex reads it, over characters (char32_t, one per Unicode code
// point) rather than the bytes of their UTF-8 form, so that "caf[é]" is one
// character of a set and "gr.n" matches "grün".
//
// Boost.Regex has no character traits of its own for char32_t without ICU
// (boost::u32regex needs it, and the Windows build has none), and wchar_t is
// only 16 bits there; Char32RegexTraits is a small traits class of its own,
// alike on every system and independent of the locale. Its classes and case
// folding follow ECMAScript for \w and \d (ASCII only); letters, digits and
// case ([[:alpha:]], (?i)) are those of ASCII; \s is ECMAScript's white space
// (ASCII's and the Unicode spaces); any other character from U+00A0 up,
// other than a space, is printable ([[:print:]], [[:graph:]]).
#pragma once

#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>
#include <string_view>
#include <utility>

#include <boost/regex.hpp>

namespace qor {

class Char32RegexTraits {
 public:
  using char_type = char32_t;
  using size_type = std::size_t;
  using string_type = std::u32string;
  using locale_type = std::locale;
  using char_class_type = std::uint32_t;

  static size_type length(const char_type* p) { return std::char_traits<char32_t>::length(p); }
  char_type translate(char_type c) const { return c; }
  char_type translate_nocase(char_type c) const;
  // Code point order: no locale's collation.
  string_type transform(const char_type* p1, const char_type* p2) const { return {p1, p2}; }
  string_type transform_primary(const char_type* p1, const char_type* p2) const;
  char_class_type lookup_classname(const char_type* p1, const char_type* p2) const;
  string_type lookup_collatename(const char_type* p1, const char_type* p2) const;
  bool isctype(char_type c, char_class_type classes) const;
  int value(char_type c, int radix) const;
  locale_type imbue(locale_type locale) { return std::exchange(locale_, std::move(locale)); }
  locale_type getloc() const { return locale_; }

 private:
  std::locale locale_;  // kept for the interface; nothing depends on it
};

using ScriptRegex = boost::basic_regex<char32_t, Char32RegexTraits>;

// The pattern given as UTF-8 (a byte that is not UTF-8 stands for U+FFFD),
// compiled; boost::regex_error for one that is not a regular expression.
ScriptRegex compile_script_pattern(std::string_view utf8);

}  // namespace qor
