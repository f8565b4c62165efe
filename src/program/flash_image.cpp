/*
 * Copies the records in order into a zeroed full-size buffer, then trims it to the last record's
 * end.
 */
#include "program/flash_image.h"

#include <algorithm>

namespace qor {

Bytes assemble_flash_image(std::span<const ZbinRecord> records) {
  Bytes image(FLASH_IMAGE_SIZE, 0x00);
  // Stays 0 without records, giving an empty image.
  std::size_t length = 0;
  for (const ZbinRecord& record : records) {
    std::size_t offset = record.address_value() - FLASH_BASE;
    std::copy(record.data.begin(), record.data.end(),
              image.begin() + static_cast<std::ptrdiff_t>(offset));
    length = offset + record.length;
  }
  image.resize(length);
  return image;
}

}  // namespace qor
