// The byte string that travels over a serial line.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

using Bytes = std::vector<std::uint8_t>;

}  // namespace qor
