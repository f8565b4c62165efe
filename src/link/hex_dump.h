// The hex dump: bytes listed as rows "LABEL:\tHEX", 16 bytes a row. The hex
// text is the bytes as upper-case pairs separated by single spaces, cut into
// slices of 48 characters, so every row but the last ends with a space. The
// first label is the start address, each next one 16 more, in upper-case hex
// without leading zeros.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/output.h"

namespace qor {

std::vector<std::string> hex_dump_rows(std::span<const std::uint8_t> bytes, std::uint32_t start);

// Prints the rows as lines; no bytes print no rows.
void print_hex_dump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t start);

// The verbose uploads' view of what they send: "Data => ", the rows, and an
// empty line.
void print_data_dump(Output& out, std::span<const std::uint8_t> bytes, std::uint32_t start);

}  // namespace qor
