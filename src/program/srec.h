// S-record program files: text lines "S<type><count><address><data><checksum>"
// where the count is the number of bytes after it and the checksum is the
// ones' complement of the sum of the count, address and data bytes.
// Types: S1, S2, S3 data with 16-, 24- and 32-bit addresses; S0 (header),
// S5 and S6 (record counts) and S7, S8, S9 (start address, end of the
// file) carry no data. An S5 or S6 count must equal the number of S1 to S3
// records before it: it is there to show that none was lost. After S7, S8 or
// S9 only blank lines may follow; a file may also simply end. Blank lines
// are skipped (see text_lines.h for line ends, white space and a byte order
// mark).
#pragma once

#include <cstdint>
#include <span>

#include "program/program_chunk.h"

namespace qor {

// True when the first line that is not blank has the shape of an S-record:
// 'S', a digit, then only hex digits (what they say is left to the parse).
bool looks_like_srec(std::span<const std::uint8_t> file);

// The data records as chunks, in file order, or the first fault.
ChunkParse parse_srec(std::span<const std::uint8_t> file);

}  // namespace qor
