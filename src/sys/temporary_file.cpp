// The temporary file's steps that are the same on every platform
// (sys/system_temporary_file.h).
#include "sys/system_temporary_file.h"

namespace qor {

// A full disk or a quota can show only when the data is flushed or the file
// closed: the file is closed even when the flush fails, and the first
// failure is the one told.
std::optional<std::string> SystemTemporaryFile::write_and_close(
    std::span<const std::uint8_t> bytes) {
  while (!bytes.empty())
    if (Failure failure = write_some(bytes)) return failure;
  Failure synced = sync_file();
  Failure closed = close_file();
  return synced ? std::move(synced) : std::move(closed);
}

void SystemTemporaryFile::keep() {
  kept_ = true;
  unregister();
}

}  // namespace qor
