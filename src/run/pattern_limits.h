// The limits on a pattern of --expect or --fail, checked before it is
// compiled: Boost.Regex bounds a search, not the building of a pattern, and a
// long pattern of many alternatives that calls itself takes seconds to build.
// So a pattern is at most MAX_PATTERN_LENGTH characters (UTF-8 code points)
// and calls no group or itself: (?R), (?0), (?1), (?+1), (?-1), (?&name),
// (?P>name). A back-reference (\1, (?P=name)) is fine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

inline constexpr std::size_t MAX_PATTERN_LENGTH = 1000;

// Why `pattern` is refused ("a pattern of at most 1000 characters, not
// 3400"), or nullopt. A construct escaped (\(?R)) or in a bracket
// ([(?R)]) is text, not a call.
std::optional<std::string> pattern_limit_fault(std::string_view pattern);

}  // namespace qor
