/*
 * Feeds UTF-16 units one at a time to a fresh decoder and compares the characters that come out,
 * for Enter, two-unit key codes and surrogate pairs.
 */
#include "console/console_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace qor {
namespace {

std::u32string keys_of(std::u16string_view units) {
  ConsoleKeys keys;
  std::u32string out;
  for (char16_t unit : units)
    if (auto key = keys.feed(unit)) out += *key;
  return out;
}

TEST(ConsoleKeys, EnterIsLineFeedAndOtherKeysPass) {
  EXPECT_EQ(keys_of(u"a\r\n\x1d\x08\xe9"), U"a\n\n\x1d\x08\xe9");
}

TEST(ConsoleKeys, PrefixCodesSwallowTheirFollower) {
  EXPECT_EQ(keys_of(std::u16string(u"\0Hx", 3)), U"x");
  EXPECT_EQ(keys_of(u"\x0e"
                    u"Kq"),
            U"q");
  EXPECT_EQ(keys_of(std::u16string(u"\0\0y", 3)), U"y");  // the second 0 is the first's follower
}

TEST(ConsoleKeys, SurrogatePairsMakeOneCharacter) {
  EXPECT_EQ(keys_of(u"\xd83d\xde00!"), U"\x1f600!");
  EXPECT_EQ(keys_of(u"\xde00z"), U"\xfffdz");
  // A high surrogate without its low half vanishes, while a lone low half becomes U+FFFD; z
  // survives both.
  EXPECT_EQ(keys_of(u"\xd83dz"), U"z");
}

}  // namespace
}  // namespace qor
