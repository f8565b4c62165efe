// S-record program files: text lines "S<type><count><address><data><checksum>"
// where the count is the number of bytes after it and the checksum is the
// ones' complement of the sum of the count, address and data bytes.
// Types: S1, S2, S3 data with 16-, 24- and 32-bit addresses; S0 (header),
// S5 and S6 (record counts) and S7, S8, S9 (start address, end of the
// file) are checked and carry no data. Lines after S7, S8 or S9 are not
// read; a file may also simply end. Empty lines are skipped.
#pragma once

#include <cstdint>
#include <span>

#include "upload/program_chunk.h"

namespace qor {

// True when the first line of the file has the shape of an S-record.
bool looks_like_srec(std::span<const std::uint8_t> file);

// The data records as chunks, in file order, or the first fault.
ChunkParse parse_srec(std::span<const std::uint8_t> file);

}  // namespace qor
