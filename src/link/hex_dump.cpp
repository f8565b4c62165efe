/*
 * Formats bytes as labelled rows by building the whole spaced hex text once and slicing it; the
 * printing functions only pass the finished rows to the Output.
 */
#include "link/hex_dump.h"

#include <fmt/format.h>

#include "link/hex.h"

namespace qor {
namespace {

constexpr std::size_t ROW_CHARS = 48;  // 16 pairs, each followed by a space

}  // namespace

std::vector<std::string> hex_dump_rows(std::span<const std::uint8_t> bytes, std::uint32_t start) {
  std::vector<std::string> rows;
  const std::string text = separate_hex(bytes);
  // Wider than the start address, so labels go on past FFFFFFFF instead of wrapping to 0.
  std::uint64_t label = start;
  // 17 bytes make 50 characters: one row of 48, then one of 2.
  for (std::size_t at = 0; at < text.size(); at += ROW_CHARS, label += 16)
    rows.push_back(fmt::format("{:X}:\t{}", label, std::string_view(text).substr(at, ROW_CHARS)));
  return rows;
}

void print_hex_dump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t start) {
  for (const auto& row : hex_dump_rows(bytes, start)) out.line(row);
}

void print_data_dump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t start) {
  out.line("Data => ");
  print_hex_dump(out, bytes, start);
  out.line("\n");
}

}  // namespace qor
