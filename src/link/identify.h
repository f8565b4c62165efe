// Board identification: which bootloader runs on the board, its CPU type and
// board type, decoded from the reply to QOR_GET_INFO_COMMAND and printed.
// Nothing later in the run depends on the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/output.h"
#include "link/qor_serial.h"

namespace qor {

// What an identification reply says. Empty texts: not known (printed as
// "Unknown CPU Type" and "Unkown Board Type").
struct BoardInfo {
  std::string_view bootloader;  // "QOR" or "PXN"
  std::string_view cpu;         // "Vessa", "Brontel"
  std::string_view board;       // "KDV", "Juvrel"
  std::optional<char> variant;  // a Juvrel board's letter
  // "KDV", "Juvrel A", as the board type is printed.
  std::string board_text() const;
};

// Nothing for an empty reply.
std::optional<BoardInfo> decode_board_info(std::span<const std::uint8_t> reply);

// Prints the decoding of an identification reply (QOR or PXN layout).
void print_board_info(std::span<const std::uint8_t> reply, Output& out);

// Sends the identification command, collects the reply and prints it.
void identify_board(QORSerial& link);

}  // namespace qor
