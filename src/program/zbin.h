// The Z-bin program file: the letter 'Z', then records back to back until
// the end of the file. A record is a 3-byte load address (low, high, bank), a
// 3-byte length (low, middle, high) and `length` data bytes.
//
// The two uploads walk the record stream (the bytes after the 'Z') in their
// own ways, and these pure functions are those walks:
//   - into memory, the length is the two low bytes only (the high byte is
//     skipped) and the first zero-length record ends the program;
//   - into flash, the length is all three bytes and the first record whose
//     address lies below 0x8000 ends it; every record before it, zero-length
//     ones included, is taken.
// A walk looks only at what the upload would send: bytes after the end
// record are never examined. A walk that meets a broken record (a header cut
// short, data running past the end of the stream, data outside the flash
// image) reports it with its offset, so a bad file is refused whole before
// anything is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace qor {

inline constexpr std::size_t ZBIN_HEADER_SIZE = 6;
inline constexpr std::uint32_t FLASH_BASE = 0x8000;
inline constexpr std::uint32_t FLASH_IMAGE_SIZE = 30000;

struct ZbinRecord {
  std::size_t offset = 0;                      // of the record in the record stream
  std::span<const std::uint8_t> address;       // the 3 address bytes as in the file
  std::span<const std::uint8_t> length_bytes;  // the length bytes the walk uses
  std::uint32_t length = 0;
  std::span<const std::uint8_t> data;

  // bank << 16 | high << 8 | low
  std::uint32_t address_value() const;
};

enum class ZbinFault {
  no_record,         // the stream holds no record at all
  truncated_header,  // fewer than six bytes left where a record starts
  truncated_data,    // the record's data run past the end of the stream
  outside_image,     // the record reaches outside the 30000-byte flash image
};

struct ZbinError {
  ZbinFault fault;
  std::size_t offset = 0;  // of the bad record in the record stream
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::size_t available = 0;  // data bytes left in the stream (truncated_data)
};

struct ZbinWalk {
  std::vector<ZbinRecord> records;
  std::optional<ZbinError> error;  // set: the records are what came before it
};

// The records a memory upload sends, up to (not including) the first
// zero-length record or the end of the stream. A stream without any record
// is refused.
ZbinWalk memory_records(std::span<const std::uint8_t> stream);

// The records a flash upload takes, in order, up to the first record below
// 0x8000 or the end of the stream. A stream without any record, and a taken
// record that reaches outside the image, are refused.
ZbinWalk flash_records(std::span<const std::uint8_t> stream);

// The one-line message for a refused file. Offsets are given in the file,
// counting the signature byte.
std::string zbin_error_message(const std::string& filename, const ZbinError& error);

}  // namespace qor
