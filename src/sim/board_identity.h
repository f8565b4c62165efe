// The identification record the simulated board answers to the info command.
//
// QOR layout: board code "KDV" or "JUV", the variant letter, the CPU byte,
// eleven bytes 0x00, then "QOR" at offsets 16 to 18 (19 bytes in all).
// PXN layout: "PXN", the CPU byte, the board letter ('X' for the KDV board,
// the variant letter for the Juvrel board), then eleven bytes 0x00 (16 bytes,
// so it can never hold "QOR" at offset 16).
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace qor::sim {

enum class BootloaderKind { qor, pxn };
enum class BoardKind { kdv, juvrel };

inline constexpr std::uint8_t CPU_VESSA = 0x02;
inline constexpr std::uint8_t CPU_BRONTEL = 0x01;

struct Identity {
  BootloaderKind bootloader = BootloaderKind::qor;
  std::uint8_t cpu = CPU_VESSA;
  BoardKind board = BoardKind::kdv;
  char variant = 'A';
};

Bytes identification_record(const Identity& identity);

}  // namespace qor::sim
