// The flash image: the records of a flash upload placed into one buffer whose
// offset 0 stands for board address 0x8000. Gaps stay 0x00; a later record
// overwrites what an earlier one put at the same offsets. The image ends
// where the last record taken ends, so bytes an earlier record placed beyond
// it are cut off; a zero-length last record makes the image end at its
// offset.
#pragma once

#include <span>

#include "program/zbin.h"

namespace qor {

// `records` as flash_records() returns them (each inside the image).
Bytes assemble_flash_image(std::span<const ZbinRecord> records);

}  // namespace qor
