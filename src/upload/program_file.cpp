/*
 * Reads a program file whole and hands back the bytes after its signature. load_program checks the
 * path first, then the content, then, for a write, the record structure. Each check ends the run
 * on failure, so a returned stream has passed those that apply to its use.
 */
#include "upload/program_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "link/run_error.h"
#include "upload/zbin.h"

namespace qor {
namespace {

[[noreturn]] void refuse_unreadable(const std::string& filename, int error) {
  end_run(fmt::format("Error: File {} could not be read: {}", filename,
                          std::generic_category().message(error)));
}

Bytes read_whole_file(const std::string& filename) {
  std::FILE* file = std::fopen(filename.c_str(), "rb");
  if (!file) refuse_unreadable(filename, errno);
  Bytes bytes;
  std::uint8_t block[64 * 1024];
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, file);
    bytes.insert(bytes.end(), block, block + n);
    // A short block means end of file or a read error; ferror below tells which.
    if (n < sizeof block) break;
  }
  if (std::ferror(file)) {
    // Saved first, because fclose may change errno.
    int error = errno;
    std::fclose(file);
    refuse_unreadable(filename, error);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

Bytes load_program(const std::string& filename, ProgramUse use) {
  std::error_code status_error;
  auto status = std::filesystem::status(filename, status_error);
  // A name that cannot even be looked at (a directory on the way without
  // permission) exists as far as we can tell: report why it cannot be read.
  if (status_error && status_error != std::errc::no_such_file_or_directory &&
      status_error != std::errc::not_a_directory && status_error != std::errc::filename_too_long)
    end_run(fmt::format("Error: File {} could not be read: {}", filename, status_error.message()));
  // The three errors let through above leave a status that is no regular file, so they end here,
  // as a directory does.
  if (!std::filesystem::is_regular_file(status))
    end_run(fmt::format("Error: File {} does not exist", filename));

  Bytes file = read_whole_file(filename);
  // The empty test comes first, so that file[0] exists when it is read.
  if (file.empty() || file[0] != 'Z') end_run("Error: File is not a Z-bin file");
  Bytes stream(file.begin() + 1, file.end());

  if (use != ProgramUse::any) {
    ZbinWalk walk = use == ProgramUse::flash_write ? flash_records(stream) : memory_records(stream);
    if (walk.error) end_run(zbin_error_message(filename, *walk.error));
  }
  return stream;
}

}  // namespace qor
