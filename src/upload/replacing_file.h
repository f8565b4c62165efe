// A file written whole or not at all. The bytes go to a fresh temporary file
// beside the target (same directory, so the final rename stays on one file
// system), which is renamed over the target at the end. Until then an
// existing target is untouched; a run that fails or is cut short leaves it
// as it was.
//
// Construction creates the temporary file at once, so a target that cannot
// be created (no such directory, no permission, a directory of that name) is
// refused before anything else happens: RunError "Error: Cannot create
// {path}: {reason}", status 1. commit() reports its own failures the same
// way. The destructor removes a temporary file that was never committed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace qor {

class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Writes the bytes, closes the temporary file and renames it over the
  // target. Called once.
  void commit(std::span<const std::uint8_t> bytes);

  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_path_; }

 private:
  [[noreturn]] void fail(const std::string& reason);

  std::string path_;
  std::string temporary_path_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
};

}  // namespace qor
