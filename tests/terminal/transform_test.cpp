/*
 * Checks the text transformations one call at a time, with no chain around them. A table pairs an
 * object and a direction with the input and the exact text expected back, and one loop sends each
 * row through a small dispatcher. The later tests cover what a single row can't show: codes beyond
 * the lookup maps, one object used for both directions, and the trace that builds up in a stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "text/transform.h"
#include "text/transform_debug.h"
#include "text/transform_filters.h"

namespace qor {
namespace {

using namespace std::string_literals;

enum class Op { Rx, Tx, Echo };

struct Case {
  const char* what;
  // A reference, not a copy, so that the overrides of the derived class run; the objects are
  // constants at namespace scope and outlive the table.
  const Transform& object;
  Op op;
  std::u32string in;
  std::u32string out;
};

std::u32string apply(const Transform& t, Op op, std::u32string text) {
  switch (op) {
    case Op::Rx:
      return t.rx(std::move(text));
    case Op::Tx:
      return t.tx(std::move(text));
    case Op::Echo:
      return t.echo(std::move(text));
  }
  // Reached only by an Op outside the three cases; it gives empty text instead of running off the
  // end of the function.
  return {};
}

const Transform DIRECT;
const CRLF CRLF_EOL;
const CR CR_EOL;
const LF LF_EOL;
const NoTerminal NO_TERMINAL;
const NoControls NO_CONTROLS;
const Printable PRINTABLE;
const Colorize COLORIZE;

TEST(Transform, TableOfCases) {
  // Input holding a NUL needs the s suffix, as a plain literal would end at the NUL. A literal is
  // split where a letter after a \x escape would be read as one more hex digit, as the b after
  // \x2423 would.
  const Case cases[] = {
      {"direct keeps everything", DIRECT, Op::Rx, U"\x1b\r\n\x7f", U"\x1b\r\n\x7f"},
      {"crlf tx", CRLF_EOL, Op::Tx, U"a\nb\n", U"a\r\nb\r\n"},
      {"crlf tx keeps a lone CR", CRLF_EOL, Op::Tx, U"\r", U"\r"},
      {"crlf rx unchanged", CRLF_EOL, Op::Rx, U"a\r\nb", U"a\r\nb"},
      {"crlf echo unchanged", CRLF_EOL, Op::Echo, U"\n", U"\n"},
      {"cr rx", CR_EOL, Op::Rx, U"a\rb", U"a\nb"},
      {"cr rx of CR LF", CR_EOL, Op::Rx, U"\r\n", U"\n\n"},
      {"cr tx", CR_EOL, Op::Tx, U"\n", U"\r"},
      {"cr echo unchanged", CR_EOL, Op::Echo, U"\n", U"\n"},
      {"lf tx unchanged", LF_EOL, Op::Tx, U"\n", U"\n"},
      {"default keeps BS TAB LF CR", NO_TERMINAL, Op::Rx, U"\b\t\n\r", U"\b\t\n\r"},
      {"default pictures ESC and DEL", NO_TERMINAL, Op::Rx, U"\x1b[m\x7f",
       U"\x241b[m\x2421"},
      {"default pictures NUL and CSI", NO_TERMINAL, Op::Rx, U"\x00\x9b"s, U"\x2400\x2425"},
      {"default keeps space and non-ASCII", NO_TERMINAL, Op::Rx, U" \xe9\x20ac", U" \xe9\x20ac"},
      {"default echo as rx", NO_TERMINAL, Op::Echo, U"\x03", U"\x2403"},
      {"default tx unchanged", NO_TERMINAL, Op::Tx, U"\x03", U"\x03"},
      {"nocontrol space and LF", NO_CONTROLS, Op::Rx, U"a b\n", U"a\x2423" U"b\x240a"},
      {"nocontrol CR TAB DEL CSI", NO_CONTROLS, Op::Rx, U"\r\t\x7f\x9b", U"\x240d\x2409\x2421\x2425"},
      {"nocontrol echo as rx", NO_CONTROLS, Op::Echo, U" ", U"\x2423"},
      {"nocontrol tx unchanged", NO_CONTROLS, Op::Tx, U" \n", U" \n"},
      {"printable keeps ASCII and line codes", PRINTABLE, Op::Rx, U" ~\r\n\b\t", U" ~\r\n\b\t"},
      {"printable pictures controls", PRINTABLE, Op::Rx, U"\x1b\x00"s, U"\x241b\x2400"},
      {"printable e acute", PRINTABLE, Op::Rx, U"\xe9", U"\x2082\x2083\x2083 "},
      {"printable DEL", PRINTABLE, Op::Rx, U"\x7f", U"\x2081\x2082\x2087 "},
      {"printable euro", PRINTABLE, Op::Rx, U"a\x20ac", U"a\x2088\x2083\x2086\x2084 "},
      {"printable echo as rx", PRINTABLE, Op::Echo, U"\xe9", U"\x2082\x2083\x2083 "},
      {"colorize rx", COLORIZE, Op::Rx, U"hi", U"\x1b[37mhi"},
      {"colorize echo", COLORIZE, Op::Echo, U"x", U"\x1b[31mx"},
      {"colorize tx unchanged", COLORIZE, Op::Tx, U"x", U"x"},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.object, c.op, c.in), c.out) << c.what;
}

TEST(Transform, MapsLeaveCodesFrom256Alone) {
  // U+0100 is the first code past index 255 and U+10FFFF the last in Unicode. U+2400 is itself a
  // control picture, so text already pictured stays as it is.
  for (char32_t c : {U'\x100', U'\x2400', U'\x10ffff'}) {
    EXPECT_EQ(NO_TERMINAL.rx(std::u32string(1, c)), std::u32string(1, c));
    EXPECT_EQ(NO_CONTROLS.rx(std::u32string(1, c)), std::u32string(1, c));
  }
  EXPECT_EQ(NO_TERMINAL_MAP[65], U'A');
  EXPECT_EQ(NO_CONTROLS_MAP[255], U'\xff');
}

TEST(Transform, ColorizeStartsReceivedTextAndEchoWithTheirColours) {
  Colorize colorize;
  EXPECT_EQ(colorize.rx(U"a"), U"\x1b[37ma");
  EXPECT_EQ(colorize.echo(U"a"), U"\x1b[31ma");
}

TEST(DebugIO, TracesQuotedTextAndPassesItOn) {
  // Declared before the DebugIO that writes to it, so it is destroyed after it.
  std::ostringstream trace;
  DebugIO debug(trace);
  EXPECT_EQ(debug.tx(U"a"), U"a");
  EXPECT_EQ(trace.str(), " [TX:u'a'] ");
  EXPECT_EQ(debug.rx(U"\r\n"), U"\r\n");
  // The stream accumulates: each record brings a space on both sides, hence two between TX and RX.
  // The echo below returns its text but adds no record.
  EXPECT_EQ(trace.str(), " [TX:u'a']  [RX:u'\\r\\n'] ");
  EXPECT_EQ(debug.echo(U"z"), U"z");
  EXPECT_EQ(trace.str(), " [TX:u'a']  [RX:u'\\r\\n'] ");
}

}  // namespace
}  // namespace qor
