#include "text/key_description.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(KeyDescription, ControlCodesNameTheControlKey) {
  EXPECT_EQ(key_description(29), "Ctrl+]");
  EXPECT_EQ(key_description(20), "Ctrl+T");
  EXPECT_EQ(key_description(8), "Ctrl+H");
  EXPECT_EQ(key_description(9), "Ctrl+I");
  EXPECT_EQ(key_description(0), "Ctrl+@");
  EXPECT_EQ(key_description(31), "Ctrl+_");
}

TEST(KeyDescription, OtherKeysUseTheQuotedForm) {
  EXPECT_EQ(key_description(U'q'), "u'q'");
  EXPECT_EQ(key_description(U' '), "u' '");
  EXPECT_EQ(key_description(127), "u'\\x7f'");
  EXPECT_EQ(key_description(U'\''), "u\"'\"");
  EXPECT_EQ(key_description(0x20ac), "u'\\u20ac'");
}

TEST(QuotedForm, EscapesAsDescribed) {
  struct Case {
    std::u32string text;
    std::string expected;
  };
  const Case cases[] = {
      {U"", "u''"},
      {U"a", "u'a'"},
      {U"\r\n", "u'\\r\\n'"},
      {U"\t", "u'\\t'"},
      {U"back\\slash", "u'back\\\\slash'"},
      {U"it's", "u\"it's\""},                  // single quote only: double quotes enclose
      {U"say \"hi\"", "u'say \"hi\"'"},        // double quote only: stays unescaped
      {U"'\"", "u'\\'\"'"},                    // both: single quotes, the single one escaped
      {U"\x1b[0m", "u'\\x1b[0m'"},
      {U"\x7f\x80\xe9\xff", "u'\\x7f\\x80\\xe9\\xff'"},
      {U"\x100\xFFFD\xffff", "u'\\u0100\\ufffd\\uffff'"},
      {U"\x1F600", "u'\\U0001f600'"},
      {U"~ }", "u'~ }'"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_form(c.text), c.expected) << c.expected;
}

}  // namespace
}  // namespace qor
