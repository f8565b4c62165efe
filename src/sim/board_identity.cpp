/*
 * Builds the record that answers the info command, in one of two layouts chosen by the bootloader
 * kind.
 */
#include "sim/board_identity.h"

namespace qor::sim {

Bytes identification_record(const Identity& identity) {
  const auto variant = static_cast<std::uint8_t>(identity.variant);
  Bytes record;
  if (identity.bootloader == BootloaderKind::qor) {
    const char* code = identity.board == BoardKind::juvrel ? "JUV" : "KDV";
    // Ending at code + 3 leaves out the literal's terminating zero, so the variant lands at offset
    // 3.
    record.assign(code, code + 3);
    record.push_back(variant);
    record.push_back(identity.cpu);
    record.resize(16, 0x00);
    record.insert(record.end(), {'Q', 'O', 'R'});
  } else {
    record = {'P', 'X', 'N', identity.cpu,
              identity.board == BoardKind::juvrel ? variant : std::uint8_t{'X'}};
    record.resize(16, 0x00);
  }
  return record;
}

}  // namespace qor::sim
