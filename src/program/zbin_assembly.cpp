#include "program/zbin_assembly.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

namespace qor {
namespace {

void put_record(Bytes& stream, std::uint64_t address, std::span<const std::uint8_t> data) {
  const std::size_t length = data.size();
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

  // The current run of contiguous bytes, and the chunk each part of it came
  // from (by the address where that part starts), to name it in a refusal.
  Bytes run;
  std::uint64_t run_address = 0;
  std::vector<std::pair<std::uint64_t, const Placed*>> owners;
  for (const Placed& p : placed) {
    const ProgramChunk& chunk = *p.chunk;
    const std::uint64_t run_end = run_address + run.size();
    if (!run.empty() && chunk.address > run_end) {
      put_run(result.stream, run_address, run);
      run.clear();
      owners.clear();
    }
    if (run.empty()) run_address = chunk.address;
    // Where the chunk covers bytes the run already holds, they must be the
    // same bytes: some tools write a record twice.
    const std::uint64_t covered_end = std::min<std::uint64_t>(run_address + run.size(),
                                                              chunk.address + chunk.data.size());
    for (std::uint64_t address = chunk.address; address < covered_end; ++address) {
      const std::uint8_t held = run[address - run_address];
      const std::uint8_t written = chunk.data[address - chunk.address];
      if (held == written) continue;
      const auto owner = std::prev(std::upper_bound(
          owners.begin(), owners.end(), address,
          [](std::uint64_t a, const auto& owner_start) { return a < owner_start.first; }));
      const Placed& other = *owner->second;
      // Name the later line first: it is the one that writes over the other.
      const bool chunk_later = p.order > other.order;
      const Placed& later = chunk_later ? p : other;
      const Placed& earlier = chunk_later ? other : p;
      result.error = fmt::format(
          "{} overlaps {} at address 0x{:06X} with a different byte: 0x{:02X}, not 0x{:02X}",
          later.chunk->origin, earlier.chunk->origin, address, chunk_later ? written : held,
          chunk_later ? held : written);
      return result;
    }
    if (chunk.address + chunk.data.size() > run_address + run.size()) {
      const std::uint64_t from = run_address + run.size() - chunk.address;
      owners.emplace_back(run_address + run.size(), &p);
      run.insert(run.end(), chunk.data.begin() + static_cast<std::ptrdiff_t>(from),
                 chunk.data.end());
    }
  }
  put_run(result.stream, run_address, run);
  put_record(result.stream, 0, {});
  return result;
}

}  // namespace qor
