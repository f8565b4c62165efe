// ELF program files, 32- or 64-bit, either byte order: the file bytes of
// each loadable segment (program header type PT_LOAD with a non-zero file
// size), placed at the segment's physical address. Bytes that exist only in
// memory (the part of a segment beyond its file size) and the entry point
// are not used: the uploads have their own start rule. Segments are named by
// their index in the program header table, from 0.
#pragma once

#include <cstdint>
#include <span>

#include "upload/program_chunk.h"

namespace qor {

// True when the file starts with the ELF magic bytes 7F 'E' 'L' 'F'.
bool looks_like_elf(std::span<const std::uint8_t> file);

// The loadable segments' file bytes as chunks, in program header order, or
// the first fault.
ChunkParse parse_elf(std::span<const std::uint8_t> file);

}  // namespace qor
