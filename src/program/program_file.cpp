#include "program/program_file.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

#include "base/run_error.h"
#include "program/zbin.h"

namespace qor {
namespace {

std::string unreadable(const std::string& filename, int error) {
  return fmt::format("Error: File {} could not be read: {}", filename,
                     std::generic_category().message(error));
}

// The whole file, or errno.
std::variant<Bytes, int> read_whole_file(const std::string& filename) {
  std::FILE* file = std::fopen(filename.c_str(), "rb");
  if (!file) return errno;
  Bytes bytes;
  std::uint8_t block[64 * 1024];
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, file);
    bytes.insert(bytes.end(), block, block + n);
    if (n < sizeof block) break;
  }
  if (std::ferror(file)) {
    int error = errno;
    std::fclose(file);
    return error;
  }
  std::fclose(file);
  return bytes;
}

}  // namespace

ProgramConversion read_program_file(const std::string& filename) {
  ProgramConversion result;
  std::error_code status_error;
  auto status = std::filesystem::status(filename, status_error);
  // A name that cannot even be looked at (a directory on the way without
  // permission) exists as far as we can tell: report why it cannot be read.
  if (status_error && status_error != std::errc::no_such_file_or_directory &&
      status_error != std::errc::not_a_directory && status_error != std::errc::filename_too_long) {
    result.error =
        fmt::format("Error: File {} could not be read: {}", filename, status_error.message());
    return result;
  }
  if (!std::filesystem::is_regular_file(status)) {
    result.error = fmt::format("Error: File {} does not exist", filename);
    return result;
  }
  auto file = read_whole_file(filename);
  if (const int* error = std::get_if<int>(&file)) {
    result.error = unreadable(filename, *error);
    return result;
  }
  return program_record_stream(std::get<Bytes>(file), filename);
}

std::optional<Bytes> convert_program(const std::string& filename) {
  std::error_code status_error;
  if (!std::filesystem::is_regular_file(filename, status_error)) return std::nullopt;
  auto file = read_whole_file(filename);
  const Bytes* bytes = std::get_if<Bytes>(&file);
  if (!bytes) return std::nullopt;
  const ProgramFormat format = detect_program_format(*bytes);
  if (format == ProgramFormat::zbin || format == ProgramFormat::unknown) return std::nullopt;
  ProgramConversion conversion = program_record_stream(*bytes, filename);
  if (conversion.error) end_run(*conversion.error, FailureKind::program_file);
  return std::move(conversion.stream);
}

Bytes load_program(const std::string& filename, ProgramUse use,
                   const std::optional<Bytes>& converted) {
  Bytes stream;
  bool is_converted = converted.has_value();
  if (converted) {
    stream = *converted;
  } else {
    ProgramConversion file = read_program_file(filename);
    if (file.error) end_run(*file.error, FailureKind::program_file);
    stream = std::move(file.stream);
    is_converted = file.format != ProgramFormat::zbin;
  }

  // A converted stream is whole by construction; what a flash upload needs
  // of it is said in the program's addresses, not in offsets of a Z-bin file
  // the user never saw.
  if (is_converted && use == ProgramUse::flash_write) {
    if (auto refusal = converted_flash_refusal(stream, filename)) end_run(*refusal, FailureKind::program_file);
  }
  if (use != ProgramUse::any) {
    ZbinWalk walk = use == ProgramUse::flash_write ? flash_records(stream) : memory_records(stream);
    if (walk.error) end_run(zbin_error_message(filename, *walk.error), FailureKind::program_file);
  }
  return stream;
}

}  // namespace qor
