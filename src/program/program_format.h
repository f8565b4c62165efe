// Program files by their content, never by their name: a Z-bin file starts
// with 'Z'; an ELF file with 7F 'E' 'L' 'F'; an Intel HEX or S-record file
// has a first line (after blank lines and a byte order mark) with the shape
// of such a record. Every file of the three
// other formats is converted to the record stream the Z-bin loader would
// have produced, so that the uploads go on exactly as for a Z-bin file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qor {

enum class ProgramFormat { zbin, intel_hex, srec, elf, unknown };

ProgramFormat detect_program_format(std::span<const std::uint8_t> file);

// "Z-bin", "Intel HEX", "S-record", "ELF", "unknown".
std::string_view program_format_name(ProgramFormat format);

struct ProgramConversion {
  ProgramFormat format = ProgramFormat::unknown;
  Bytes stream;                      // the record stream, without the 'Z'
  std::optional<std::string> error;  // the one-line message naming the file
};

// The record stream of a file in any of the formats: a Z-bin file's bytes
// after the 'Z' as they stand, the others converted. An unknown format is
// refused with "Error: File is not a Z-bin file"; a fault in a converted file
// with "Error: File NAME: " and the line, ELF section or segment.
ProgramConversion program_record_stream(std::span<const std::uint8_t> file,
                                        const std::string& filename);

// Why a flash upload refuses a converted program, in the program's own
// addresses ("Error: File NAME: the program starts at 0x001000, ..."): the
// image is written from 0x008000, so the program must start there and end
// within the 30000 bytes of the image. Nothing when it fits. `stream` is what
// program_record_stream() made of the file.
std::optional<std::string> converted_flash_refusal(std::span<const std::uint8_t> stream,
                                                   const std::string& filename);

}  // namespace qor
