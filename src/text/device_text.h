// Texts a device reports about itself (manufacturer, product, serial
// number), made safe to print: a device could put terminal control sequences
// into them.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// The text with every control character (below 0x20, and 0x7F) and the
// backslash written as \xNN; other bytes, UTF-8 included, as they are.
std::string printable_device_text(std::string_view text);

}  // namespace qor
