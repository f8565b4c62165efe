/*
 * Runs a table of patterns through pattern_limit_fault and compares each answer with the expected
 * one: nullopt for a pattern that passes, else the exact message. The cases cover a limit on
 * length and a ban on patterns that call themselves or a group, and they include text that
 * resembles a call but is escaped, quoted or inside a character class.
 */
#include "run/pattern_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qor {
namespace {

TEST(PatternLimits, LongPatternsAndCallsAreRefusedTextThatLooksLikeOneIsNot) {
  struct Case {
    std::string pattern;
    std::optional<std::string> fault;
  };
  // Exactly at the limit, so it passes; one more letter makes 1001 and is refused.
  const std::string most(1000, 'a');
  for (const Case& c : {
           Case{"ready> ", std::nullopt},
           Case{most, std::nullopt},
           Case{most + "a", "a pattern of at most 1000 characters, not 1001"},
           // Characters, not bytes.
           Case{std::string(500, 'a') +
                    [] {
                      std::string e;
                      // Each round adds two bytes that are one UTF-8 character: 500 letters and
                      // 500 of these are 1000 characters in 1500 bytes.
                      for (int i = 0; i < 500; ++i) e += "\xC3\xA9";
                      return e;
                    }(),
                std::nullopt},
           Case{"a(?R)?b", "a pattern may not call itself or a group: '(?R)'"},
           Case{"(a)(?0)", "a pattern may not call itself or a group: '(?0)'"},
           Case{"(a|b(?1))", "a pattern may not call itself or a group: '(?1)'"},
           Case{"(a)(?+1)(b)", "a pattern may not call itself or a group: '(?+1)'"},
           Case{"(a)(?-1)", "a pattern may not call itself or a group: '(?-1)'"},
           Case{"(?<n>a)(?&n)", "a pattern may not call itself or a group: '(?&n)'"},
           Case{"(?P<n>a)(?P>n)", "a pattern may not call itself or a group: '(?P>n)'"},
           // Groups, flags, look-arounds and back-references call nothing.
           Case{"(?:a)(?=b)(?!c)(?<=d)(?<!e)(?i)x(?-i)y", std::nullopt},
           Case{"(?<n>a)\\k<n>(?P<m>b)(?P=m)(a)\\1", std::nullopt},
           // Text that only looks like a call.
           Case{"\\(?R)", std::nullopt},
           Case{"[(?R)]", std::nullopt},
           Case{"[](?1)]", std::nullopt},
           Case{"[[:alpha:](?1)]", std::nullopt},
           Case{"\\Q(?R)\\E", std::nullopt},
           Case{"[a\\](?1)]", std::nullopt},
           Case{"[a](?1)", "a pattern may not call itself or a group: '(?1)'"},
       }) {
    // Cut to 40 characters, or the long cases would fill the trace.
    SCOPED_TRACE(c.pattern.substr(0, 40));
    EXPECT_EQ(pattern_limit_fault(c.pattern), c.fault);
  }
}

}  // namespace
}  // namespace qor
