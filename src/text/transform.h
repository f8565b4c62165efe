// The transformation objects the terminal passes text through: one
// end-of-line object, then the display filters the user chose. Each object
// can change the text going to the port (tx), the text coming from the port
// (rx) and the local echo of typed keys (echo).
//
// Objects are immutable once made: the "rx" thread calls rx while the "tx"
// thread calls tx and echo on the same object, so every operation is const.
// Texts are taken and returned by value; an operation that changes nothing
// hands its argument back without copying, one that keeps the length edits
// it in place, so a received chunk of several KiB costs at most one new
// string per object.
#pragma once

#include <string>

namespace qor {

// The base class is also the "direct" filter: everything passes unchanged.
class Transform {
 public:
  virtual ~Transform() = default;
  virtual std::u32string rx(std::u32string text) const { return text; }
  virtual std::u32string tx(std::u32string text) const { return text; }
  virtual std::u32string echo(std::u32string text) const { return text; }
};

// End of line "crlf": Enter (LF) goes out as CR LF.
class CRLF : public Transform {
 public:
  std::u32string tx(std::u32string text) const override;
};

// End of line "cr": Enter goes out as CR, a received CR is shown as LF.
class CR : public Transform {
 public:
  std::u32string rx(std::u32string text) const override;
  std::u32string tx(std::u32string text) const override;
};

// End of line "lf": nothing to change.
class LF : public Transform {};

}  // namespace qor
