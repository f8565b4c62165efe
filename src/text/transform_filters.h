// The display filters that rewrite received text (and the local echo) so
// that control codes and non-ASCII characters become visible instead of
// acting on the user's terminal.
#pragma once

#include <array>
#include <string>

#include "text/transform.h"

namespace qor {

// Character code to character code for the codes 0 to 255; a code maps to
// itself when the filter leaves it alone, and codes from 256 up always stay.
using ReplacementMap = std::array<char32_t, 256>;

// Codes 0 to 31 except BS, TAB, LF and CR become the Unicode control pictures
// (0x2400 + code); DEL becomes 0x2421 and 155 (CSI) 0x2425.
extern const ReplacementMap NO_TERMINAL_MAP;
// Every code 0 to 31 becomes its control picture, space 0x2423, DEL 0x2421
// and 155 0x2425.
extern const ReplacementMap NO_CONTROLS_MAP;

// "default": maps received text and echo through a replacement map.
class NoTerminal : public Transform {
 public:
  NoTerminal() : NoTerminal(NO_TERMINAL_MAP) {}
  std::u32string rx(std::u32string text) const override;
  std::u32string echo(std::u32string text) const override { return rx(std::move(text)); }

 protected:
  explicit NoTerminal(const ReplacementMap& map) : map_(map) {}

 private:
  const ReplacementMap& map_;
};

// "nocontrol": as "default", with every control code and the space made
// visible, line ends included.
class NoControls : public NoTerminal {
 public:
  NoControls() : NoTerminal(NO_CONTROLS_MAP) {}
};

// "printable": space to '~', CR, LF, BS and TAB stay; other codes below space
// become control pictures; every code from 127 up becomes its decimal value
// in subscript digits followed by a space (é, 233, shows as "₂₃₃ ").
class Printable : public Transform {
 public:
  std::u32string rx(std::u32string text) const override;
  std::u32string echo(std::u32string text) const override { return rx(std::move(text)); }
};

// "colorize": received text and echo each start with their own colour.
class Colorize : public Transform {
 public:
  std::u32string rx(std::u32string text) const override { return text.insert(0, INPUT_COLOR); }
  std::u32string echo(std::u32string text) const override { return text.insert(0, ECHO_COLOR); }

 private:
  static constexpr std::u32string_view INPUT_COLOR = U"\x1b[37m";
  static constexpr std::u32string_view ECHO_COLOR = U"\x1b[31m";
};

}  // namespace qor
