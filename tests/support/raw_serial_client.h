// A minimal raw client of a serial port, for tests that talk to the
// simulated board byte by byte without the uploader.
#pragma once

#include <chrono>
#include <string>

#include "base/bytes.h"

namespace qor::testing {

class RawSerialClient {
 public:
  // Opens the port raw; throws std::system_error.
  explicit RawSerialClient(const std::string& path);
  ~RawSerialClient();
  RawSerialClient(const RawSerialClient&) = delete;
  RawSerialClient& operator=(const RawSerialClient&) = delete;

  int fd() const { return fd_; }
  void write(const Bytes& bytes);
  // What arrives until the line stays silent for `silence`; stops early at
  // end of file or an error (the port went away), noted in hung_up().
  Bytes read_reply(std::chrono::milliseconds silence = std::chrono::milliseconds(300));
  bool hung_up() const { return hung_up_; }
  void close();

 private:
  int fd_ = -1;
  bool hung_up_ = false;
};

}  // namespace qor::testing
