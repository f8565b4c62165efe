// A self-pipe that wakes a thread waiting in poll(): cancel() writes a byte
// from any thread, the waiting thread polls read_fd() alongside its device and
// take() empties the pipe. Several cancels before a take() count as one.
// cancel() is safe from any thread at any time, also while another opens or
// closes the pipe; open(), close() and take() belong to the owner's thread.
#pragma once

#include <mutex>

namespace qor {

class CancelPipe {
 public:
  CancelPipe() = default;
  CancelPipe(const CancelPipe&) = delete;
  CancelPipe& operator=(const CancelPipe&) = delete;
  ~CancelPipe() { close(); }

  // Creates the pipe (both ends non-blocking, closed on exec). Returns 0 or
  // the error number.
  int open();
  void close();

  // Safe from any thread while the pipe is open; does nothing when closed.
  void cancel();
  // Empties the pipe; true when a cancel was waiting in it.
  bool take();
  int read_fd() const { return read_fd_; }

 private:
  std::mutex write_mutex_;  // guards write_fd_ against cancel() from elsewhere
  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace qor
