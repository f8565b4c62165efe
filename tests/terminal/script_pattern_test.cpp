// The script's patterns over characters: what sets, classes and case
// folding take in, beyond the ASCII the byte-wise form already knew.
#include "text/script_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding_utf8.h"

namespace qor {
namespace {

bool found(const std::string& pattern, const std::u32string& text) {
  return boost::regex_search(text.begin(), text.end(), compile_script_pattern(pattern));
}

TEST(ScriptPattern, ClassesSetsAndCase) {
  struct Case {
    std::string pattern;
    std::u32string text;
    bool matches;
  };
  const Case cases[] = {
      {"^.$", U"😀", true},  // one character beyond 16 bits
      {"[😀-😂]", U"😁", true},
      {"\\x{FC}", U"ü", true},
      {"ü", U"Ü", false},
      // \d and \w as ECMAScript has them: ASCII only.
      {"\\w", U"ü", false},
      {"\\w\\d", U"_7", true},
      {"\\d", U"٣", false},
      {"(?i)ABC", U"abc", true},
      {"[[:alpha:]]", U"é", false},
      {"[[:upper:]][[:lower:]][[:xdigit:]]", U"Aaf", true},
      {"[[:print:]]", U"é", true},
      {"[[:graph:]]", U"\u3000", false},
      {"[[:cntrl:]]", U"\u0085", true},
      // ECMAScript's white space: the Unicode spaces too.
      {"\\s", U"\u00A0", true},
      {"\\s", U"\u2003", true},
      {"\\s", U"\uFEFF", true},
      {"\\s", U"é", false},
      {"[[:space:]]", U"\t", true},
      {"\\h", U"\n", false},
      {"[[.space.]]", U" ", true},
      {"[[=a=]]", U"A", true},  // primary: without regard to case
      {"[[=a=]]", U"á", false},
  };
  for (const Case& c : cases) {
    std::string text;
    append_utf8(text, c.text);
    SCOPED_TRACE(c.pattern + " / " + text);
    EXPECT_EQ(found(c.pattern, c.text), c.matches);
  }
}

TEST(ScriptPattern, RefusesWhatIsNoPattern) {
  for (const char* pattern : {"(", "[[:nope:]]", "a{2,1}", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    EXPECT_THROW(compile_script_pattern(pattern), boost::regex_error);
  }
  // Bytes that are not UTF-8 stand for U+FFFD.
  EXPECT_TRUE(found("x\xFFy", U"x\uFFFDy"));
}

}  // namespace
}  // namespace qor
