// The length fields of the commands that carry one, and the tokens that fill
// them. A memory read carries two length bytes (low, high); a flash read three
// (low, middle, high); a flash check three in the order middle, low, high.
// A length that does not fit its field is refused before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qor {

enum class LengthField { memory_read, flash_read, flash_check };

inline constexpr long MEMORY_READ_MAX_LENGTH = 0xFFFF;
inline constexpr long FLASH_MAX_LENGTH = 0xFFFFFF;

// The one-line error for a length too large for its field, or nothing when
// it fits. Lengths below 1 are the callers' own error.
std::optional<std::string> length_field_error(LengthField field, long length);

// The length tokens in wire order, two lower-case hex digits each. The length
// must fit the field.
std::vector<std::string> length_tokens(LengthField field, long length);

}  // namespace qor
