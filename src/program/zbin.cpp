#include "program/zbin.h"

#include <fmt/format.h>

namespace qor {
namespace {

enum class LengthWidth { two_bytes, three_bytes };

// Reads the record starting at `at`, whose header is known to be whole.
ZbinRecord read_header(std::span<const std::uint8_t> stream, std::size_t at, LengthWidth width) {
  ZbinRecord record;
  record.offset = at;
  record.address = stream.subspan(at, 3);
  std::size_t length_size = width == LengthWidth::two_bytes ? 2 : 3;
  record.length_bytes = stream.subspan(at + 3, length_size);
  for (std::size_t i = length_size; i-- > 0;)
    record.length = record.length << 8 | record.length_bytes[i];
  return record;
}

// The common walk: `is_end` decides from a whole header whether the record
// ends the program; `check` may refuse a record that is otherwise whole.
template <typename IsEnd, typename Check>
ZbinWalk walk(std::span<const std::uint8_t> stream, LengthWidth width, IsEnd is_end, Check check) {
  ZbinWalk result;
  if (stream.empty()) {
    result.error = ZbinError{ZbinFault::no_record};
    return result;
  }
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t left = stream.size() - at;
    if (left < ZBIN_HEADER_SIZE) {
      result.error = ZbinError{ZbinFault::truncated_header, at, 0, 0, left};
      return result;
    }
    ZbinRecord record = read_header(stream, at, width);
    if (is_end(record)) break;
    std::size_t available = left - ZBIN_HEADER_SIZE;
    if (record.length > available) {
      result.error = ZbinError{ZbinFault::truncated_data, at, record.address_value(), record.length,
                               available};
      return result;
    }
    if (auto error = check(record)) {
      result.error = error;
      return result;
    }
    record.data = stream.subspan(at + ZBIN_HEADER_SIZE, record.length);
    at += ZBIN_HEADER_SIZE + record.length;
    result.records.push_back(record);
  }
  return result;
}

}  // namespace

std::uint32_t ZbinRecord::address_value() const {
  return std::uint32_t{address[2]} << 16 | std::uint32_t{address[1]} << 8 | address[0];
}

ZbinWalk memory_records(std::span<const std::uint8_t> stream) {
  return walk(
      stream, LengthWidth::two_bytes, [](const ZbinRecord& r) { return r.length == 0; },
      [](const ZbinRecord&) { return std::optional<ZbinError>{}; });
}

ZbinWalk flash_records(std::span<const std::uint8_t> stream) {
  return walk(
      stream, LengthWidth::three_bytes,
      [](const ZbinRecord& r) { return r.address_value() < FLASH_BASE; },
      [](const ZbinRecord& r) -> std::optional<ZbinError> {
        std::uint32_t offset = r.address_value() - FLASH_BASE;
        // A zero-length record there counts too: it would set the image length.
        if (offset >= FLASH_IMAGE_SIZE || r.length > FLASH_IMAGE_SIZE - offset)
          return ZbinError{ZbinFault::outside_image, r.offset, r.address_value(), r.length};
        return std::nullopt;
      });
}

std::string zbin_error_message(const std::string& filename, const ZbinError& error) {
  // The signature byte comes before the record stream.
  const std::size_t at = error.offset + 1;
  switch (error.fault) {
    case ZbinFault::no_record:
      return fmt::format(
          "Error: File {} holds no record: it ends at byte offset 1, after the signature",
          filename);
    case ZbinFault::truncated_header:
      return fmt::format(
          "Error: File {} ends inside the header of the record at byte offset {} (0x{:X}): {} of 6 "
          "bytes",
          filename, at, at, error.available);
    case ZbinFault::truncated_data:
      return fmt::format(
          "Error: File {} ends inside the record at byte offset {} (0x{:X}): it announces {} data "
          "bytes, the file holds {}",
          filename, at, at, error.length, error.available);
    case ZbinFault::outside_image:
      return fmt::format(
          "Error: File {}: the record at byte offset {} (0x{:X}), {} bytes at address 0x{:06X}, "
          "reaches outside the flash image 0x{:04X} to 0x{:04X}",
          filename, at, at, error.length, error.address, FLASH_BASE,
          FLASH_BASE + FLASH_IMAGE_SIZE - 1);
  }
  return {};
}

}  // namespace qor
