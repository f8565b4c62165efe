// The table of the terminal's display modes: one row per mode, its name and
// the factory of its Display (display.h). Adding a mode is a file of its own
// (display_<name>.cpp) and its row here; display_mode_for() says which
// settings choose it.
//
// The settings choose the mode: --raw "raw", the encoding hexlify "hex",
// every other encoding "text". The menu's encoding command chooses afresh
// (text and hex); raw stays as given.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "text/display.h"

namespace qor {

struct DisplayMode {
  std::string_view name;
  // A new display for the serial input encoding (a mode that decodes
  // nothing does not use it). UnknownEncoding or EncodingError as
  // make_decoder (encoding.h).
  std::unique_ptr<Display> (*make)(std::string_view encoding);
};

extern const std::span<const DisplayMode> DISPLAY_MODES;

// The row of that name, or nullptr.
const DisplayMode* find_display_mode(std::string_view name);

// The name of the mode these settings choose.
std::string_view display_mode_for(bool raw, std::string_view encoding);

// A new display of the mode the settings choose.
std::unique_ptr<Display> make_display(bool raw, std::string_view encoding);

}  // namespace qor
