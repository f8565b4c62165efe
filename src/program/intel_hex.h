// Intel HEX program files: text lines ":LLAAAATT<data>CC" (count, 16-bit
// offset, type, data, checksum; the bytes of a line add up to 0 modulo 256).
// Types: 00 data, 01 end of file, 02 extended segment address (base =
// value * 16, offsets wrap within the 64 KiB segment), 04 extended linear
// address (base = value << 16); 03 and 05 (start addresses) are checked and
// ignored. Lines after the end-of-file record are not read; a file without
// one is refused, since it was most likely cut short. Blank lines are
// skipped (see text_lines.h for line ends, white space and a byte order
// mark).
#pragma once

#include <cstdint>
#include <span>

#include "program/program_chunk.h"

namespace qor {

// True when the first line that is not blank has the shape of a HEX record:
// ':' and then only hex digits (how many, and what they say, is left to the
// parse, which then names the fault and the line).
bool looks_like_intel_hex(std::span<const std::uint8_t> file);

// The data records as chunks, in file order, or the first fault.
ChunkParse parse_intel_hex(std::span<const std::uint8_t> file);

}  // namespace qor
