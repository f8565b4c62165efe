#include "upload/replacing_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "base/run_error.h"
#include "sys/env.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

constexpr int CREATE_ATTEMPTS = 16;
constexpr int LINK_LIMIT = 40;  // as many links as the system itself follows

std::string errno_text(int error) { return std::generic_category().message(error); }

// FILE with its symbolic links followed, also a last one that points to
// nothing yet (the file is created where it points). None after too many.
std::optional<fs::path> link_target(const fs::path& file) {
  fs::path target = file;
  for (int links = 0; links < LINK_LIMIT; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(target, error))) return target;
    const fs::path pointed = fs::read_symlink(target, error);
    if (error) return target;
    target = pointed.is_absolute() ? pointed : target.parent_path() / pointed;
  }
  return std::nullopt;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    direct_ = binary_standard_output();
    direct_is_standard_output_ = true;
    return;
  }
  // The system follows the links (also those of /proc/self/fd, which name
  // no path) to say what FILE is.
  std::error_code status_error;
  const fs::file_status status = fs::status(path_, status_error);
  switch (status.type()) {
    case fs::file_type::directory:
      fail("create", "it is a directory");
    case fs::file_type::regular: {
      kept_permissions_ = status.permissions();
      std::error_code canonical_error;
      target_ = fs::canonical(path_, canonical_error);
      if (canonical_error) fail("create", canonical_error.message());
      create_temporary(target_);
      break;
    }
    case fs::file_type::not_found:
    case fs::file_type::none: {  // cannot be looked at: creating says why
      const std::optional<fs::path> target = link_target(path_);
      if (!target) fail("create", errno_text(ELOOP));
      target_ = *target;
      create_temporary(target_);
      break;
    }
    default:  // a device, a FIFO, a pipe, a socket: no file to replace
      open_directly(path_);
      break;
  }
}

ReplacingFile::~ReplacingFile() {
  if (direct_ && !direct_is_standard_output_) std::fclose(direct_);
}

std::string ReplacingFile::display_name() const {
  return direct_is_standard_output_ ? "standard output" : path_;
}

void ReplacingFile::fail(const std::string& what, const std::string& reason) const {
  end_run(fmt::format("Error: Cannot {} {}: {}", what, display_name(), reason), FailureKind::other);
}

void ReplacingFile::create_temporary(const fs::path& target) {
  // A random name nobody else uses, so two runs saving to the same FILE never
  // write into each other's temporary file; a name that exists is skipped.
  std::random_device random;
  TemporaryFileError error{.name_taken = true, .reason = errno_text(EEXIST)};
  for (int attempt = 0; attempt < CREATE_ATTEMPTS && error.name_taken; ++attempt) {
    const std::string name = fmt::format("{}.tmp{:08x}", target.string(), random());
    error = {};
    temporary_ = create_temporary_file(name, error);
    if (temporary_) {
      temporary_path_ = name;
      break;
    }
  }
  if (!temporary_) fail("create", error.reason);
  // The old file's permissions from the start, so that bytes saved over a
  // private file are never readable by others on the way.
  if (kept_permissions_) {
    std::error_code permissions_error;
    fs::permissions(temporary_path_, *kept_permissions_, permissions_error);
    if (permissions_error) fail("create", permissions_error.message());
  }
}

void ReplacingFile::open_directly(const fs::path& target) {
  direct_ = std::fopen(target.string().c_str(), "wb");
  if (!direct_) fail("create", errno_text(errno));
}

void ReplacingFile::write_directly(std::span<const std::uint8_t> bytes) {
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), direct_) == bytes.size();
  const int write_error = errno;
  const bool flushed = std::fflush(direct_) == 0;
  const int flush_error = errno;
  bool closed = true;
  int close_error = 0;
  if (!direct_is_standard_output_) {
    closed = std::fclose(direct_) == 0;
    close_error = errno;
    direct_ = nullptr;
  }
  if (!written) fail("write", errno_text(write_error));
  if (!flushed) fail("write", errno_text(flush_error));
  if (!closed) fail("write", errno_text(close_error));
}

void ReplacingFile::commit(std::span<const std::uint8_t> bytes) {
  if (!temporary_) {
    write_directly(bytes);
    return;
  }
  if (auto error = temporary_->write_and_close(bytes)) fail("write", *error);
  std::error_code rename_error;
  fs::rename(temporary_path_, target_, rename_error);
  if (rename_error) fail("write", rename_error.message());
  temporary_->keep();
}

}  // namespace qor
