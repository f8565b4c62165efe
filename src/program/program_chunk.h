// What the parsers of the other program formats (Intel HEX, S-records, ELF)
// hand to the Z-bin conversion: runs of data bytes at board addresses, each
// with where it came from in the file ("line 12", "section .text",
// "segment 1") so that a refusal can name it.
//
// A parser either returns every chunk of the file in file order, or an error
// text that names the line, section or segment (without the file name and
// without "Error: ", which the conversion adds).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace qor {

struct ProgramChunk {
  std::uint64_t address = 0;  // wider than the board's 24 bits, so the check can see the excess
  Bytes data;
  std::string origin;
};

struct ChunkParse {
  std::vector<ProgramChunk> chunks;
  std::optional<std::string> error;
};

// A parse that ends in `message`, with no chunks.
inline ChunkParse chunk_fault(std::string message) { return {{}, std::move(message)}; }

}  // namespace qor
