// The terminal's writes to the port, on a thread of their own ("port-tx"),
// so that the keyboard is read even while a write is stuck (flow control
// holding the line, a board that stopped reading): the exit key must still
// end the terminal at once.
//
// Blocks are written in the order given. A write that the line does not take
// within the port's write timeout is simply waited on further (the terminal
// has no deadline; the user leaves with the exit key); a block marked
// `drain` is also waited out of the port's buffer. Another port failure ends
// the writer: the blocks after it are dropped and failure() tells why.
//
// Threads: send(), pending(), completed(), failure() and stop() from the
// keyboard thread; `changed` is called on "port-tx" after each block and at
// the failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "port/serial_port.h"

namespace qor {

class PortWriter {
 public:
  PortWriter(SerialPort& port, std::function<void()> changed);
  ~PortWriter() { stop(); }
  PortWriter(const PortWriter&) = delete;
  PortWriter& operator=(const PortWriter&) = delete;

  // The block's number (counting from 0, in the order given), or nothing
  // when it is dropped: empty, or the writer stopped or failed. Block n is
  // written once completed() is more than n.
  std::optional<std::size_t> send(Bytes bytes, bool drain = false);
  // Blocks given and not yet written.
  std::size_t pending() const;
  // Blocks written since the start.
  std::size_t completed() const;
  // Waits until every block given is written (or the writer failed), at most
  // `limit`; true when nothing is left.
  bool wait_until_idle(std::chrono::milliseconds limit);
  // The failure that ended the writer, if any.
  std::optional<std::string> failure() const;
  // Drops the blocks not yet written (send() ignores new ones), cancels a
  // write that is stuck and waits for "port-tx" to end. With `finish`, a
  // write going on may first end by itself for a short while (the last key
  // typed before leaving still goes out); either way it returns in well under
  // 100 ms.
  void stop(bool finish = true);

 private:
  struct Block {
    Bytes bytes;
    bool drain;
  };
  void run();

  SerialPort& port_;
  std::function<void()> changed_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<Block> blocks_;
  std::size_t given_ = 0;
  std::size_t completed_ = 0;
  bool busy_ = false;  // "port-tx" is writing the front block
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::thread thread_;
};

}  // namespace qor
