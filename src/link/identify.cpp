#include "link/identify.h"

#include "link/commands.h"

namespace qor {

void print_board_info(std::span<const std::uint8_t> reply, Output& out) {
  // TODO(identification): decode QOR and PXN records.
  (void)reply;
  (void)out;
}

void identify_board(QORSerial& link) {
  link.write_bin_command(QOR_GET_INFO_COMMAND);
  Bytes reply = link.read_serial();
  print_board_info(reply, link.out());
}

}  // namespace qor
