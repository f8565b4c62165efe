// The board's end of a pseudo-terminal pair: the master side, which the
// simulator reads and writes, and the slave side's path, which programs open
// as the board's serial port.
//
// The simulator holds a slave descriptor of its own for its whole life, opened
// before anyone else can set exclusive mode on it, so the pair survives
// programs opening and closing the port, and the slave's raw line settings
// stay in place between them. The master is non-blocking. Failures throw
// std::system_error.
#pragma once

#include <string>

namespace qor::sim {

class BoardPty {
 public:
  // Opens the pair and makes the slave raw (8 bits, no translation, no echo)
  // at the given speed.
  explicit BoardPty(long baud);
  ~BoardPty();
  BoardPty(const BoardPty&) = delete;
  BoardPty& operator=(const BoardPty&) = delete;

  int master() const { return master_; }
  const std::string& path() const { return path_; }
  bool is_open() const { return master_ >= 0; }

  // After the last other program closed the port: drops what the board sent
  // that nobody read, and clears the exclusive mode that program set (the
  // kernel clears it only on the very last close, and ours never comes).
  void line_closed();
  // Whether bytes written on the master still wait in the port for a
  // reader, in the line discipline or in the buffer in front of it. A
  // reader's read that is just ending can hide what it is about to let in:
  // only a port found empty a few times in a row is drained.
  bool holds_unread() const;
  // Closes both sides; programs that have the port open see it vanish.
  void hang_up();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace qor::sim
