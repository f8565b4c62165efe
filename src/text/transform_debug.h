// "debug": traces what is sent and received. rx writes " [RX:u'...'] " and tx
// writes " [TX:u'...'] " with the quoted form of the text to the trace stream
// (standard error unless told otherwise), flushed at once; the text itself
// passes unchanged. Each trace is written with one insertion so that traces
// from the two terminal threads do not mix inside a line.
#pragma once

#include <iostream>
#include <ostream>

#include "text/transform.h"

namespace qor {

class DebugIO : public Transform {
 public:
  explicit DebugIO(std::ostream& trace = std::cerr) : trace_(trace) {}
  std::u32string rx(std::u32string text) const override;
  std::u32string tx(std::u32string text) const override;

 private:
  std::ostream& trace_;
};

}  // namespace qor
