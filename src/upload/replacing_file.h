// Where a saved read goes (-o FILE), written whole or not at all where the
// system allows. What FILE names decides how:
//
// - A regular file, or a name nothing has yet: the bytes go to a fresh
//   temporary file beside it (same directory, so the final rename stays on
//   one file system), which is renamed over it at the end and gets the old
//   file's permissions. Until then an existing file is untouched; a run that
//   fails or is cut short, by Ctrl+C or a signal to end too
//   (sys/temporary_file.h), leaves it as it was and no temporary file.
// - A symbolic link: what it points to, by these same rules; the link stays.
// - "-": standard output, in binary.
// - Anything else (a character device such as /dev/null, a FIFO, a pipe):
//   written directly, in order. Opening a FIFO waits for its reader.
// - A directory: refused.
//
// Construction creates the temporary file (or opens the direct one) at once,
// so a FILE that cannot be created is refused before anything else happens:
// RunError "Error: Cannot create {path}: {reason}", status 1. commit()
// reports a failed write, flush or close as "Error: Cannot write {path}:
// {reason}", status 1; the old file then stays. The destructor removes a
// temporary file that was never committed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sys/temporary_file.h"

namespace qor {

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Writes the bytes and, for a temporary file, renames it over the target.
  // Called once.
  void commit(std::span<const std::uint8_t> bytes);

  // FILE as given.
  const std::string& path() const { return path_; }
  // The name for messages: FILE, or "standard output" for "-".
  std::string display_name() const;
  // Empty when the bytes are written directly.
  const std::string& temporary_path() const { return temporary_path_; }

 private:
  [[noreturn]] void fail(const std::string& what, const std::string& reason) const;
  void create_temporary(const std::filesystem::path& target);
  void open_directly(const std::filesystem::path& target);
  void write_directly(std::span<const std::uint8_t> bytes);

  std::string path_;
  std::filesystem::path target_;  // where the bytes end up, links followed
  std::optional<std::filesystem::perms> kept_permissions_;
  std::string temporary_path_;
  std::unique_ptr<TemporaryFile> temporary_;
  std::FILE* direct_ = nullptr;
  bool direct_is_standard_output_ = false;
};

}  // namespace qor
