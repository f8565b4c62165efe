/*
 * Builds the whole file in memory, framing a copy of the data with three-byte fields.
 */
#include "program/zbin_writer.h"

namespace qor {
namespace {

// Low byte first, bits above 23 dropped: 0x123456 is written as 56 34 12.
void put24(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
}

}  // namespace

Bytes zbin_file_bytes(std::uint32_t address, std::span<const std::uint8_t> data) {
  Bytes file{'Z'};
  put24(file, address);
  put24(file, static_cast<std::uint32_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  put24(file, 0);
  put24(file, 0);
  return file;
}

}  // namespace qor
