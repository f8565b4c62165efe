// Tells when other programs open and close the board's port, the simulated
// board's substitute for a reset line: the run sequence of a real board
// host pulses DTR, which a pseudo-terminal does not carry.
#pragma once

#include <string>
#include <vector>

namespace qor::sim {

class LineWatch {
 public:
  enum class Event { opened, closed };

  // Watches the device file at `path`. Throws std::system_error.
  explicit LineWatch(const std::string& path);
  ~LineWatch();
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  // Readable when events are waiting.
  int fd() const { return fd_; }
  // The opens and closes seen since the last call, in order; does not block.
  std::vector<Event> take_events();

 private:
  int fd_ = -1;
};

}  // namespace qor::sim
