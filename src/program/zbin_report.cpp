/*
 * Builds the report in two independent ways: list_records prints the raw records as they stand,
 * while the two verdict functions ask the uploads' own walks what they would accept. The listing
 * can therefore go on past a record at which a walk stops. A refusal comes back as text, so
 * describe_program can still print the flash verdict after the memory upload is refused.
 */
#include "program/zbin_report.h"

#include <fmt/format.h>

#include "program/flash_image.h"
#include "program/zbin.h"

namespace qor {
namespace {

// Every record, its length read with all three bytes, until the bytes end.
void list_records(std::string& text, const Bytes& stream) {
  text += "address  length    end\n";
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::size_t left = stream.size() - at;
    if (left < ZBIN_HEADER_SIZE) {
      text += fmt::format("(the last {} bytes are too few for a record header)\n", left);
      return;
    }
    // Three bytes, low byte first: 00 80 00 reads as 0x008000. The header check above keeps both
    // fields inside the stream.
    auto field = [&](std::size_t i) {
      return std::uint32_t{stream[i]} | std::uint32_t{stream[i + 1]} << 8 |
             std::uint32_t{stream[i + 2]} << 16;
    };
    const std::uint32_t address = field(at);
    const std::uint32_t length = field(at + 3);
    text += fmt::format("{:06X}   {:>8}  {:06X}", address, length, address + length);
    // The subtraction cannot wrap, as left is at least a header here. A record declaring 100 bytes
    // with 40 remaining is marked as cut short and ends the list, since no next header can be
    // found.
    if (length > left - ZBIN_HEADER_SIZE) {
      text += fmt::format("  (the file holds only {} of its bytes)\n", left - ZBIN_HEADER_SIZE);
      return;
    }
    text += '\n';
    at += ZBIN_HEADER_SIZE + length;
  }
}

std::string memory_verdict(const std::string& filename, const Bytes& stream) {
  const ZbinWalk walk = memory_records(stream);
  if (walk.error) return "refused: " + zbin_error_message(filename, *walk.error);
  std::size_t bytes = 0;
  for (const ZbinRecord& record : walk.records) bytes += record.length;
  return fmt::format("{} record{}, {} data bytes; -x starts at 0x{:02X}{:02X}{:02X}",
                     walk.records.size(), walk.records.size() == 1 ? "" : "s", bytes, stream[2],
                     stream[1], stream[0]);
}

std::string flash_verdict(const std::string& filename, ProgramFormat format,
                          const Bytes& stream) {
  // Only converted programs take this extra test, and before the walk, so its refusal is the one
  // shown if both would refuse.
  if (format != ProgramFormat::zbin) {
    if (auto refusal = converted_flash_refusal(stream, filename)) return "refused: " + *refusal;
  }
  const ZbinWalk walk = flash_records(stream);
  if (walk.error) return "refused: " + zbin_error_message(filename, *walk.error);
  if (stream.size() < 2 || stream[0] != 0x00 || stream[1] != 0x80)
    return "refused: Error: the start address in the bin file does not match 0x8000";
  const Bytes image = assemble_flash_image(walk.records);
  // Without this return, size() - 1 below would wrap for an empty image.
  if (image.empty()) return "image of 0 bytes";
  return fmt::format("image of {} (0x{:04X}) bytes, 0x{:04X} to 0x{:04X}", image.size(),
                     image.size(), FLASH_BASE, FLASH_BASE + image.size() - 1);
}

}  // namespace

std::string describe_program(const std::string& filename, ProgramFormat format,
                             const Bytes& stream) {
  std::string text = fmt::format("{}: {}", filename, program_format_name(format));
  if (format != ProgramFormat::zbin) text += ", converted to Z-bin";
  text += '\n';
  list_records(text, stream);
  text += "memory upload: " + memory_verdict(filename, stream) + "\n";
  text += "flash upload: " + flash_verdict(filename, format, stream) + "\n";
  return text;
}

}  // namespace qor
