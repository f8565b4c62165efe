#include "upload/replacing_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "link/run_error.h"

namespace qor {
namespace {

constexpr int CREATE_ATTEMPTS = 16;

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  std::error_code status_error;
  if (std::filesystem::is_directory(path_, status_error)) fail("it is a directory");
  // A random name nobody else uses, so two runs saving to the same FILE never
  // write into each other's temporary file.
  std::random_device random;
  errno = EEXIST;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    temporary_path_ = fmt::format("{}.tmp{:08x}", path_, random());
    std::error_code exists_error;
    if (std::filesystem::symlink_status(temporary_path_, exists_error).type() !=
        std::filesystem::file_type::not_found)
      continue;
    file_ = std::fopen(temporary_path_.c_str(), "wb");
    break;
  }
  if (!file_) {
    const int error = errno;
    temporary_path_.clear();
    fail(errno_text(error));
  }
}

ReplacingFile::~ReplacingFile() {
  if (file_) std::fclose(file_);
  if (!committed_ && !temporary_path_.empty()) std::remove(temporary_path_.c_str());
}

void ReplacingFile::fail(const std::string& reason) {
  end_run(fmt::format("Error: Cannot create {}: {}", path_, reason));
}

void ReplacingFile::commit(std::span<const std::uint8_t> bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
  const int write_error = errno;
  const bool closed = std::fclose(file_) == 0;
  const int close_error = errno;
  file_ = nullptr;
  if (!written) fail(errno_text(write_error));
  if (!closed) fail(errno_text(close_error));
  std::error_code rename_error;
  std::filesystem::rename(temporary_path_, path_, rename_error);
  if (rename_error) fail(rename_error.message());
  committed_ = true;
}

}  // namespace qor
