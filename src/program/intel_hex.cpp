#include "program/intel_hex.h"

#include <fmt/format.h>

#include <numeric>

#include "program/text_lines.h"

namespace qor {
namespace {

constexpr std::size_t HEX_OVERHEAD = 5;  // count, two offset bytes, type, checksum

struct HexRecord {
  std::vector<std::uint8_t> bytes;  // count, offset, type, data, checksum
  std::optional<std::string> error;
};

// The bytes of a line, or which rule the line breaks.
HexRecord record_bytes(const TextLine& line) {
  if (line.text[0] != ':')
    return {{}, fmt::format("{} is not an Intel HEX record: it does not start with ':'",
                            at_line(line.number))};
  HexDigits digits = record_hex_digits(line.text.substr(1), line.number, 2);
  if (digits.error) return {{}, std::move(digits.error)};
  std::vector<std::uint8_t>& bytes = digits.bytes;
  if (bytes.size() < HEX_OVERHEAD)
    return {{}, fmt::format("{} is cut short: {} bytes, a record has at least {}",
                            at_line(line.number), bytes.size(), HEX_OVERHEAD)};
  if (bytes[0] != bytes.size() - HEX_OVERHEAD)
    return {{}, fmt::format("{}: the count says {} data bytes, the line holds {}",
                            at_line(line.number), bytes[0], bytes.size() - HEX_OVERHEAD)};
  return {std::move(bytes), std::nullopt};
}

}  // namespace

bool looks_like_intel_hex(std::span<const std::uint8_t> file) {
  const std::string_view line = first_text_line(file);
  return line.starts_with(':') && all_hex_digits(line.substr(1));
}

ChunkParse parse_intel_hex(std::span<const std::uint8_t> file) {
  ChunkParse result;
  auto fail = [&](std::string message) {
    result.chunks.clear();
    result.error = std::move(message);
    return result;
  };
  std::uint64_t base = 0;
  bool segment_base = false;  // a type 02 base: offsets wrap at 64 KiB
  for (const TextLine& line : text_lines(file)) {
    if (line.text.empty()) continue;
    HexRecord record = record_bytes(line);
    if (record.error) return fail(std::move(*record.error));
    const std::vector<std::uint8_t>& bytes = record.bytes;
    const std::uint8_t sum = std::accumulate(bytes.begin(), bytes.end(), std::uint8_t{0},
                                             [](std::uint8_t a, std::uint8_t b) {
                                               return static_cast<std::uint8_t>(a + b);
                                             });
    if (sum != 0) {
      const std::uint8_t stated = bytes.back();
      return fail(fmt::format("{}: bad checksum 0x{:02X}, the record needs 0x{:02X}",
                              at_line(line.number), stated,
                              static_cast<std::uint8_t>(stated - sum)));
    }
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
        if (auto error = needs(0)) return fail(*error);
        return result;
      case 0x02:
      case 0x04:
        if (auto error = needs(2)) return fail(*error);
        segment_base = type == 0x02;
        base = std::uint64_t{data[0]} << 8 | data[1];
        base <<= segment_base ? 4 : 16;
        break;
      case 0x03:
      case 0x05:
        if (auto error = needs(4)) return fail(*error);
        break;  // a start address: the uploads have their own start rule
      default:
        return fail(fmt::format("{}: unknown record type {:02X}", at_line(line.number), type));
    }
  }
  return fail("no end-of-file record (type 01): the file ends without one");
}

}  // namespace qor
