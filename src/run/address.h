// The board address as the user types it, "BBAAAA" (bank, then the 16-bit
// address, most significant first), turned into the address as it goes on
// the wire (link/wire_address.h).
#pragma once

#include <optional>
#include <string_view>

#include "link/wire_address.h"

namespace qor {

// The wire address, or nothing when the text is not six hexadecimal digits.
std::optional<WireAddress> convert_address(std::string_view text);

}  // namespace qor
