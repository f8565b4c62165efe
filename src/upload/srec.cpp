#include "upload/srec.h"

#include <fmt/format.h>

#include "upload/text_lines.h"

namespace qor {
namespace {

// Address bytes of each type, S0 to S9; 0 for the reserved S4.
constexpr std::size_t ADDRESS_SIZE[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

struct SrecLine {
  int type = 0;
  std::vector<std::uint8_t> bytes;  // count, address, data, checksum
};

// A line with the shape of an S-record: 'S', a type digit, hex pairs whose
// count byte matches their number.
std::optional<SrecLine> srec_line(std::string_view line) {
  if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9') return std::nullopt;
  auto bytes = hex_pairs(line.substr(2));
  if (!bytes || bytes->size() < 2 || (*bytes)[0] != bytes->size() - 1) return std::nullopt;
  return SrecLine{line[1] - '0', std::move(*bytes)};
}

std::string at_line(std::size_t number) { return fmt::format("line {}", number); }

}  // namespace

bool looks_like_srec(std::span<const std::uint8_t> file) {
  return srec_line(first_text_line(file)).has_value();
}

ChunkParse parse_srec(std::span<const std::uint8_t> file) {
  ChunkParse result;
  auto fail = [&](std::string message) {
    result.chunks.clear();
    result.error = std::move(message);
    return result;
  };
  for (const TextLine& line : text_lines(file)) {
    if (line.text.empty()) continue;
    auto record = srec_line(line.text);
    if (!record) return fail(fmt::format("{} is not an S-record", at_line(line.number)));
    const std::vector<std::uint8_t>& bytes = record->bytes;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    const std::uint8_t needed = static_cast<std::uint8_t>(~sum);
    if (bytes.back() != needed)
      return fail(fmt::format("{}: bad checksum 0x{:02X}, the record needs 0x{:02X}",
                              at_line(line.number), bytes.back(), needed));
    const std::size_t address_size = ADDRESS_SIZE[record->type];
    if (address_size == 0)
      return fail(fmt::format("{}: unknown record type S{}", at_line(line.number), record->type));
    if (bytes.size() < 2 + address_size)
      return fail(fmt::format("{}: an S{} record needs {} address bytes", at_line(line.number),
                              record->type, address_size));
    std::uint64_t address = 0;
    for (std::size_t i = 1; i <= address_size; ++i) address = address << 8 | bytes[i];
    std::span<const std::uint8_t> data(bytes.data() + 1 + address_size,
                                       bytes.size() - 2 - address_size);
    switch (record->type) {
      case 1:
      case 2:
      case 3:
        if (!data.empty())
          result.chunks.push_back({address, Bytes(data.begin(), data.end()), at_line(line.number)});
        break;
      case 0:
        break;  // the header: a name, not program bytes
      case 5:
      case 6:
        if (!data.empty())
          return fail(fmt::format("{}: an S{} record carries no data", at_line(line.number),
                                  record->type));
        break;  // a count of data records, redundant with the checksums
      default:  // 7, 8, 9: the start address; the uploads have their own start rule
        if (!data.empty())
          return fail(fmt::format("{}: an S{} record carries no data", at_line(line.number),
                                  record->type));
        return result;
    }
  }
  return result;
}

}  // namespace qor
