// The terminal's display step: what "rx" makes of each chunk it reads from
// the port, before the stages after it (display_stages.h: time stamps, the
// log, the screen) see it. Each display mode is one kind of Display, made by
// its row of the table in display_modes.h: the bytes unchanged ("raw"),
// decoded text through the filter chain ("text"), the bytes as hex digits
// through the filter chain ("hex").
//
// Threads: "tx" makes a display whole and publishes it (published.h); only
// "rx" calls show() on the one it took. What a display keeps between chunks
// (a character cut at the end of one, waiting in its decoder) is therefore
// "rx"'s own; a newly published display starts afresh.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "base/bytes.h"
#include "text/transform_tables.h"

namespace qor {

// A chunk on its way to the screen.
struct Shown {
  // What the console gets: the bytes unchanged, or text.
  std::variant<Bytes, std::u32string> content;
  // The bytes as they came, when the content is text made from them: the log
  // keeps these rather than the text, as long as no stage adds to the text
  // (a stamp stage drops them). Empty when the content is the bytes.
  std::optional<Bytes> received;
};

class Display {
 public:
  virtual ~Display() = default;
  // What the console shows for the next bytes from the port. `chain` is the
  // filter chain current for this chunk; a mode that shows the bytes
  // unchanged does not use it.
  virtual Shown show(Bytes received, const TransformChain& chain) = 0;
};

}  // namespace qor
