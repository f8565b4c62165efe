// Board identification: which bootloader runs on the board, its CPU type and
// board type, decoded from the reply to QOR_GET_INFO_COMMAND and printed.
// Nothing later in the run depends on the result.
#pragma once

#include <cstdint>
#include <span>

#include "base/output.h"
#include "link/qor_serial.h"

namespace qor {

// Prints the decoding of an identification reply (QOR or PXN layout).
void print_board_info(std::span<const std::uint8_t> reply, Output& out);

// Sends the identification command, collects the reply and prints it.
void identify_board(QORSerial& link);

}  // namespace qor
