// The board's end of the test bridge for the control lines (--line-bridge).
//
// A pseudo-terminal carries no DTR, RTS or BREAK, so the tests run the
// uploader with a preloaded library (tests/support/line_bridge_preload.cpp)
// that turns its modem-line and BREAK calls on this board's port into
// requests on a Unix stream socket at PATH, which this object listens on.
// One request per connection, one line of text each way:
//   "DTR 1", "DTR 0", "RTS 1", "RTS 0", "BREAK 1", "BREAK 0", "GET"
// answered, once the board has acted on it, with the levels after it as
// "DTR RTS BREAK" digits ("1 0 0"). A real serial adapter needs none of this.
//
// Owned and used by the main loop's thread. Failures to listen throw
// std::system_error; a client that goes away early is dropped.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sim/reset_circuit.h"

namespace qor::sim {

struct LineRequest {
  enum class Line { dtr, rts, brk };
  Line line = Line::dtr;
  bool active = false;
};

class LineBridge {
 public:
  // Listens at `path`, replacing a stale socket there.
  explicit LineBridge(std::string path);
  ~LineBridge();
  LineBridge(const LineBridge&) = delete;
  LineBridge& operator=(const LineBridge&) = delete;

  // Readable when a client waits.
  int fd() const { return fd_; }
  // Serves the clients waiting now: each request goes to `handle` (nullopt
  // for "GET"), which returns the levels the answer reports.
  void serve(const std::function<LineLevels(const std::optional<LineRequest>&)>& handle);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace qor::sim
