// What the platforms' temporary files share (temporary_file.cpp): writing
// the bytes, making sure they reached the disk and closing, in that order
// and each step checked, and keeping the file. Each platform
// (temporary_file_posix.cpp, temporary_file_win32.cpp) gives the system's
// calls and the file's registration for an interrupt, which removes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sys/temporary_file.h"

namespace qor {

class SystemTemporaryFile : public TemporaryFile {
 public:
  std::optional<std::string> write_and_close(std::span<const std::uint8_t> bytes) final;
  void keep() final;

 protected:
  // The system's reason when a call failed.
  using Failure = std::optional<std::string>;
  // Writes from the front of `rest` and drops what was written from it
  // (perhaps nothing: the call is made again).
  virtual Failure write_some(std::span<const std::uint8_t>& rest) = 0;
  // The data written on the disk.
  virtual Failure sync_file() = 0;
  // The file closed, whether or not that fails.
  virtual Failure close_file() = 0;
  // From now on an interrupt leaves the file alone.
  virtual void unregister() = 0;

  bool kept() const { return kept_; }

 private:
  bool kept_ = false;
};

}  // namespace qor
