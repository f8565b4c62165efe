/*
 * Turns the raw flag and the encoding name into a Display. display_mode_for() picks a mode name,
 * find_display_mode() looks up its row, and make_display() calls that row's factory with the
 * encoding.
 */
#include "text/display_modes.h"

#include <array>

#include "text/encoding.h"

namespace qor {

// The modes' factories, each in its display_<name>.cpp.
std::unique_ptr<Display> make_raw_display(std::string_view encoding);
std::unique_ptr<Display> make_text_display(std::string_view encoding);
std::unique_ptr<Display> make_hex_display(std::string_view encoding);

namespace {

constexpr std::array MODE_TABLE{
    DisplayMode{"raw", make_raw_display},
    DisplayMode{"text", make_text_display},
    DisplayMode{"hex", make_hex_display},
};

}  // namespace

const std::span<const DisplayMode> DISPLAY_MODES{MODE_TABLE};

const DisplayMode* find_display_mode(std::string_view name) {
  for (const DisplayMode& mode : DISPLAY_MODES)
    if (mode.name == name) return &mode;
  return nullptr;
}

// Raw is tested first, so the encoding is then never looked up. An unknown encoding gives "text",
// whose factory throws.
std::string_view display_mode_for(bool raw, std::string_view encoding) {
  if (raw) return "raw";
  if (is_hexlify(encoding)) return "hex";
  return "text";
}

std::unique_ptr<Display> make_display(bool raw, std::string_view encoding) {
  // The row is used without a null check: every name display_mode_for() returns needs a row in
  // MODE_TABLE.
  return find_display_mode(display_mode_for(raw, encoding))->make(encoding);
}

}  // namespace qor
