/*
 * Checks a length against the limit of its command's field and splits it into byte tokens. The
 * check has to come first, because the split keeps just the low two or three bytes and would
 * silently cut a larger length.
 */
#include "link/length_fields.h"

#include "link/hex.h"

namespace qor {

std::optional<std::string> length_field_error(LengthField field, long length) {
  switch (field) {
    case LengthField::memory_read:
      if (length > MEMORY_READ_MAX_LENGTH)
        return "Error: Invalid length. A memory read takes at most 65535 (0xFFFF) bytes";
      break;
    case LengthField::flash_read:
      if (length > FLASH_MAX_LENGTH)
        return "Error: Invalid length. A flash read takes at most 16777215 (0xFFFFFF) bytes";
      break;
    case LengthField::flash_check:
      if (length > FLASH_MAX_LENGTH)
        return "Error: Invalid length. A flash check covers at most 16777215 (0xFFFFFF) bytes";
      break;
  }
  return std::nullopt;
}

std::vector<std::string> length_tokens(LengthField field, long length) {
  // Byte 0 is the lowest. A length of 0x012345 gives "45", "23", "01" for a flash read and "23",
  // "45", "01" for a flash check.
  auto byte = [length](int index) {
    return std::string(hex_byte(
        static_cast<std::uint8_t>((static_cast<unsigned long>(length) >> (8 * index)) & 0xFF)));
  };
  switch (field) {
    case LengthField::memory_read:
      return {byte(0), byte(1)};
    case LengthField::flash_read:
      return {byte(0), byte(1), byte(2)};
    case LengthField::flash_check:
      // The check command takes its length middle byte first.
      return {byte(1), byte(0), byte(2)};
  }
  return {};
}

}  // namespace qor
