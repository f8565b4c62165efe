// Writing a Z-bin file that puts one block of bytes back where it came from:
// the letter 'Z', one record at the block's board address, then a
// zero-length record at address 000000, which ends both uploads' walks (the
// memory upload stops at a zero-length record, the flash upload at an address
// below 0x8000). Pure.
#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"

namespace qor {

// `data` at most 0xFFFFFF bytes; a memory upload reads only the two low
// length bytes, so blocks meant for memory stay within 65535.
Bytes zbin_file_bytes(std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace qor
