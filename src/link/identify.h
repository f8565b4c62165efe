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

// The bytes a PXN record needs to hold its CPU type and board letter.
inline constexpr std::size_t PXN_RECORD_SIZE = 5;

// Whether the reply is a whole record of one of the layouts: "QOR" at 16 to
// 18, or at least PXN_RECORD_SIZE bytes that do not begin with a QOR board
// code ("JUV", "KDV") without the "QOR" that a QOR record holds further on.
// The decoding takes any non-empty reply; --strict takes only these.
bool whole_board_record(std::span<const std::uint8_t> reply);

// Prints the decoding of an identification reply (QOR or PXN layout).
void print_board_info(std::span<const std::uint8_t> reply, Output& out);
// The same with the decoding given; nothing prints "Error: Unable to get
// Board Info".
void print_board_info(std::span<const std::uint8_t> reply, Output& out,
                      const std::optional<BoardInfo>& info);

// Sends the identification command, collects the reply and prints it. The
// decoding; nothing when the board gave no identification.
std::optional<BoardInfo> identify_board(QORSerial& link);

}  // namespace qor
