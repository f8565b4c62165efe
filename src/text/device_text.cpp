/*
 * Escapes byte by byte; with the backslash escaped too, a device's literal \x1b stays distinct
 * from an escaped ESC.
 */
#include "text/device_text.h"

#include <fmt/format.h>

namespace qor {

std::string printable_device_text(std::string_view text) {
  std::string shown;
  for (char ch : text) {
    // As a signed char, a UTF-8 byte would compare below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '\\')
      shown += fmt::format("\\x{:02x}", c);
    else
      shown += static_cast<char>(c);
  }
  return shown;
}

}  // namespace qor
