/*
 * Writes each received or sent text to the trace stream and hands it back; echo is inherited and
 * leaves no trace.
 */
#include "text/transform_debug.h"

#include <fmt/format.h>

#include "text/key_description.h"

namespace qor {

std::u32string DebugIO::rx(std::u32string text) const {
  trace_ << fmt::format(" [RX:{}] ", quoted_form(text)) << std::flush;
  return text;
}

std::u32string DebugIO::tx(std::u32string text) const {
  trace_ << fmt::format(" [TX:{}] ", quoted_form(text)) << std::flush;
  return text;
}

}  // namespace qor
