#include "program/program_format.h"

#include <fmt/format.h>

#include "program/elf_file.h"
#include "program/intel_hex.h"
#include "program/srec.h"
#include "program/zbin.h"
#include "program/zbin_assembly.h"

namespace qor {

ProgramFormat detect_program_format(std::span<const std::uint8_t> file) {
  if (file.empty()) return ProgramFormat::unknown;
  if (file[0] == 'Z') return ProgramFormat::zbin;
  if (looks_like_elf(file)) return ProgramFormat::elf;
  if (looks_like_intel_hex(file)) return ProgramFormat::intel_hex;
  if (looks_like_srec(file)) return ProgramFormat::srec;
  return ProgramFormat::unknown;
}

std::string_view program_format_name(ProgramFormat format) {
  switch (format) {
    case ProgramFormat::zbin:
      return "Z-bin";
    case ProgramFormat::intel_hex:
      return "Intel HEX";
    case ProgramFormat::srec:
      return "S-record";
    case ProgramFormat::elf:
      return "ELF";
    case ProgramFormat::unknown:
      break;
  }
  return "unknown";
}

ProgramConversion program_record_stream(std::span<const std::uint8_t> file,
                                        const std::string& filename) {
  ProgramConversion result;
  ChunkParse parse;
  result.format = detect_program_format(file);
  switch (result.format) {
    case ProgramFormat::zbin:
      result.stream.assign(file.begin() + 1, file.end());
      return result;
    case ProgramFormat::intel_hex:
      parse = parse_intel_hex(file);
      break;
    case ProgramFormat::srec:
      parse = parse_srec(file);
      break;
    case ProgramFormat::elf:
      parse = parse_elf(file);
      break;
    case ProgramFormat::unknown:
      result.error = "Error: File is not a Z-bin file";
      return result;
  }
  std::optional<std::string> fault = parse.error;
  if (!fault) {
    ZbinAssembly assembly = assemble_zbin_stream(std::move(parse.chunks));
    fault = assembly.error;
    result.stream = std::move(assembly.stream);
  }
  if (fault) {
    result.stream.clear();
    result.error = fmt::format("Error: File {}: {}", filename, *fault);
  }
  return result;
}

std::optional<std::string> converted_flash_refusal(std::span<const std::uint8_t> stream,
                                                   const std::string& filename) {
  // The converted records come in address order, so the first starts the
  // program and the last ends it.
  const ZbinWalk walk = memory_records(stream);
  if (walk.error || walk.records.empty()) return std::nullopt;
  const std::uint32_t start = walk.records.front().address_value();
  const std::uint32_t last = walk.records.back().address_value() + walk.records.back().length - 1;
  const std::uint32_t image_last = FLASH_BASE + FLASH_IMAGE_SIZE - 1;
  if (start != FLASH_BASE)
    return fmt::format("Error: File {}: the program starts at 0x{:06X}, not at 0x{:06X} where the "
                       "flash image begins",
                       filename, start, FLASH_BASE);
  if (last > image_last)
    return fmt::format("Error: File {}: the program's data reach 0x{:06X}, beyond the flash image "
                       "0x{:06X} to 0x{:06X}",
                       filename, last, FLASH_BASE, image_last);
  return std::nullopt;
}

}  // namespace qor
