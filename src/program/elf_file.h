// ELF program files, 32- or 64-bit, either byte order. The bytes taken are
// those a raw binary copy of the program holds:
//   - with a section header table: the file bytes of every allocated section
//     that has contents in the file (flag SHF_ALLOC, type not SHT_NOBITS or
//     SHT_NULL, size not 0), each at its load address: the physical address
//     of the loadable segment (PT_LOAD) that holds the section's file bytes,
//     plus the section's offset within that segment; a section outside
//     every loadable segment at its own address. So the ELF header and
//     program headers that a linker script places inside the first segment,
//     and the padding between sections, are not taken. Sections are named
//     by their name (".text"), or by their index when the name cannot be
//     read;
//   - without one (a stripped file): the file bytes of each loadable segment
//     with a non-zero file size, at the segment's physical address. Segments
//     are named by their index in the program header table, from 0.
// Bytes that exist only in memory (.bss, the part of a segment beyond its
// file size) and the entry point are not used: the uploads have their own
// start rule.
#pragma once

#include <cstdint>
#include <span>

#include "program/program_chunk.h"

namespace qor {

// True when the file starts with the ELF magic bytes 7F 'E' 'L' 'F'.
bool looks_like_elf(std::span<const std::uint8_t> file);

// The sections' (or, without sections, the loadable segments') file bytes
// as chunks, in table order, or the first fault.
ChunkParse parse_elf(std::span<const std::uint8_t> file);

}  // namespace qor
