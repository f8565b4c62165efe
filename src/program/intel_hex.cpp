#include "program/intel_hex.h"

#include <fmt/format.h>

#include "program/hex_record_line.h"
#include "program/text_lines.h"

namespace qor {
namespace {

constexpr std::size_t HEX_OVERHEAD = 5;  // count, two offset bytes, type, checksum

// A line after its ':': count, offset, type, data, checksum; the bytes add
// up to 0 modulo 256.
constexpr RecordLayout HEX_RECORD{.column = 2,
                                  .least = HEX_OVERHEAD,
                                  .name = "a record",
                                  .uncounted = HEX_OVERHEAD,
                                  .counted = "data bytes",
                                  .checksum = RecordLayout::Checksum::twos_complement};

// The bytes of a line, or which rule the line breaks.
RecordLine record_bytes(const TextLine& line) {
  if (line.text[0] != ':')
    return {{},
            fmt::format("{} is not an Intel HEX record: it does not start with ':'",
                        at_line(line.number))};
  return read_record_line(line.text.substr(1), line.number, HEX_RECORD);
}

}  // namespace

bool looks_like_intel_hex(std::span<const std::uint8_t> file) {
  const std::string_view line = first_text_line(file);
  return line.starts_with(':') && all_hex_digits(line.substr(1));
}

ChunkParse parse_intel_hex(std::span<const std::uint8_t> file) {
  ChunkParse result;
  std::uint64_t base = 0;
  bool segment_base = false;  // a type 02 base: offsets wrap at 64 KiB
  for (const TextLine& line : text_lines(file)) {
    if (line.text.empty()) continue;
    RecordLine record = record_bytes(line);
    if (record.error) return chunk_fault(std::move(*record.error));
    const std::vector<std::uint8_t>& bytes = record.bytes;
    const std::uint8_t type = bytes[3];
    const std::uint32_t offset = std::uint32_t{bytes[1]} << 8 | bytes[2];
    std::span<const std::uint8_t> data(bytes.data() + 4, bytes.size() - HEX_OVERHEAD);
    auto needs = [&](std::size_t count) {
      return data.size() == count
                 ? std::optional<std::string>{}
                 : fmt::format("{}: a type {:02X} record holds {} data bytes, not {}",
                               at_line(line.number), type, count, data.size());
    };
    switch (type) {
      case 0x00: {
        if (data.empty()) break;
        // Within a segment the offset wraps; the part past 0xFFFF starts again
        // at the segment's base.
        std::size_t first = data.size();
        if (segment_base && offset + data.size() > 0x10000) first = 0x10000 - offset;
        const auto head = data.first(first), rest = data.subspan(first);
        result.chunks.push_back(
            {base + offset, Bytes(head.begin(), head.end()), at_line(line.number)});
        if (!rest.empty())
          result.chunks.push_back({base, Bytes(rest.begin(), rest.end()), at_line(line.number)});
        break;
      }
      case 0x01:
        if (auto error = needs(0)) return chunk_fault(*error);
        return result;
      case 0x02:
      case 0x04:
        if (auto error = needs(2)) return chunk_fault(*error);
        segment_base = type == 0x02;
        base = std::uint64_t{data[0]} << 8 | data[1];
        base <<= segment_base ? 4 : 16;
        break;
      case 0x03:
      case 0x05:
        if (auto error = needs(4)) return chunk_fault(*error);
        break;  // a start address: the uploads have their own start rule
      default:
        return chunk_fault(
            fmt::format("{}: unknown record type {:02X}", at_line(line.number), type));
    }
  }
  return chunk_fault("no end-of-file record (type 01): the file ends without one");
}

}  // namespace qor
