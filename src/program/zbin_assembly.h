// Turns the chunks of a converted program file into the Z-bin record stream
// the board's loader would have read from a Z-bin file:
//   - chunks in address order; where one ends and the next begins, they
//     become one record, and a gap starts a new one;
//   - bytes that two chunks both give must be the same (some tools write a
//     record twice), and are then taken once;
//   - a record holds at most 65535 bytes (the memory upload reads two length
//     bytes), so longer runs are split;
//   - a zero-length record at address 000000 ends the stream, which ends both
//     uploads' walks.
// Refused: data beyond the board's 24-bit addresses (the last byte may be at
// 0xFFFFFF), chunks that give different bytes for the same address (naming
// both origins, the later first), and a file with no data bytes at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "program/program_chunk.h"

namespace qor {

inline constexpr std::size_t ZBIN_MAX_RECORD = 65535;
inline constexpr std::uint64_t BOARD_ADDRESS_LIMIT = 0x1000000;

struct ZbinAssembly {
  Bytes stream;                      // the records, without the 'Z'
  std::optional<std::string> error;  // names the line, section or segment, not the file
};

ZbinAssembly assemble_zbin_stream(std::vector<ProgramChunk> chunks);

}  // namespace qor
