// A file the program creates for a moment under a name of its own, fills in
// one go and then either keeps (after renaming it) or removes.
//
// create_temporary_file() creates the file exclusively: a name that exists
// already, even as a dangling link, is never opened. While the file lives and
// is not kept, an interrupt or a request to end (SIGINT, SIGTERM, SIGHUP;
// on Windows Ctrl+C, Ctrl+Break and closing the console window) removes it
// first and then takes its usual course, so a run cut short leaves nothing
// behind. Signals the program ignores stay ignored. Files nest: each one
// restores the handling that was in place before it.
//
// Only the thread that created the file calls its members.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace qor {

class TemporaryFile {
 public:
  virtual ~TemporaryFile() = default;  // closes the file; removes it unless kept

  // Writes the bytes, makes sure they reached the disk and closes the file.
  // A full disk or a quota can show only when the data is flushed or the
  // file closed: every step is checked. The system's reason on failure.
  virtual std::optional<std::string> write_and_close(std::span<const std::uint8_t> bytes) = 0;

  // The file has been renamed to where it belongs: it is no longer removed,
  // neither at the end nor on a signal.
  virtual void keep() = 0;
};

struct TemporaryFileError {
  bool name_taken = false;  // the name exists: try another
  std::string reason;       // the system's reason otherwise
};

// The file, or nullptr with `error` filled in.
std::unique_ptr<TemporaryFile> create_temporary_file(const std::string& path,
                                                     TemporaryFileError& error);

}  // namespace qor
