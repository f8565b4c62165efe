/*
 * Turns the data chunks of a program into one Z-bin record stream, or into an error text. Chunks
 * may come in any order: they are checked against the address limit, sorted by address, joined
 * into runs of contiguous bytes and cut into records, with an empty record as the end. The stream
 * does not start with the letter 'Z'. Test `error` before using `stream`, which may already hold
 * records when an overlap is found.
 */
#include "upload/zbin_assembly.h"

#include <fmt/format.h>

#include <algorithm>

namespace qor {
namespace {

void put_record(Bytes& stream, std::uint64_t address, std::span<const std::uint8_t> data) {
  const std::size_t length = data.size();
  // Only the low 24 bits of address and length are stored, low byte first: address 0x018000
  // becomes 00 80 01.
  stream.insert(stream.end(),
                {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                 static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(length),
                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length >> 16)});
  stream.insert(stream.end(), data.begin(), data.end());
}

// One run of contiguous bytes, as records of at most ZBIN_MAX_RECORD bytes.
void put_run(Bytes& stream, std::uint64_t address, std::span<const std::uint8_t> run) {
  for (std::size_t at = 0; at < run.size(); at += ZBIN_MAX_RECORD)
    put_record(stream, address + at, run.subspan(at, std::min(ZBIN_MAX_RECORD, run.size() - at)));
}

}  // namespace

ZbinAssembly assemble_zbin_stream(std::vector<ProgramChunk> chunks) {
  ZbinAssembly result;
  struct Placed {
    const ProgramChunk* chunk;
    std::size_t order;  // in the file
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const ProgramChunk& chunk = chunks[i];
    if (chunk.data.empty()) continue;
    // One past the last byte, so a chunk ending exactly at the limit is accepted. Empty chunks are
    // gone by here, which keeps `end - 1` in the message meaningful.
    const std::uint64_t end = chunk.address + chunk.data.size();
    if (chunk.address >= BOARD_ADDRESS_LIMIT || end > BOARD_ADDRESS_LIMIT) {
      result.error = fmt::format(
          "{}: data at 0x{:06X} to 0x{:06X} reach beyond the board's 24-bit addresses",
          chunk.origin, chunk.address, end - 1);
      return result;
    }
    placed.push_back({&chunk, i});
  }
  if (placed.empty()) {
    result.error = "no data bytes";
    return result;
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.chunk->address < b.chunk->address;
  });

  Bytes run;
  std::uint64_t run_address = 0;
  const Placed* previous = nullptr;
  for (const Placed& p : placed) {
    const ProgramChunk& chunk = *p.chunk;
    if (previous) {
      // Comparing with the direct neighbour is enough: the chunks are sorted and free of overlap
      // so far, so the previous one reaches furthest. With 4 bytes at 0x100, a chunk at 0x102 lies
      // below the end 0x104 and is refused.
      const std::uint64_t previous_end = previous->chunk->address + previous->chunk->data.size();
      if (chunk.address < previous_end) {
        // Name the later line first: it is the one that writes over the other.
        const Placed& later = p.order > previous->order ? p : *previous;
        const Placed& earlier = p.order > previous->order ? *previous : p;
        result.error = fmt::format("{} overlaps {} at address 0x{:06X}", later.chunk->origin,
                                   earlier.chunk->origin, chunk.address);
        return result;
      }
      if (chunk.address != previous_end) {
        put_run(result.stream, run_address, run);
        run.clear();
      }
    }
    if (run.empty()) run_address = chunk.address;
    run.insert(run.end(), chunk.data.begin(), chunk.data.end());
    previous = &p;
  }
  // The loop writes a run only when a gap follows it, so the last one is still pending here.
  put_run(result.stream, run_address, run);
  put_record(result.stream, 0, {});
  return result;
}

}  // namespace qor
