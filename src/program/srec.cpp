#include "program/srec.h"

#include <fmt/format.h>

#include "program/text_lines.h"

namespace qor {
namespace {

// Address bytes of each type, S0 to S9; 0 for the reserved S4.
constexpr std::size_t ADDRESS_SIZE[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

struct SrecLine {
  int type = 0;
  std::vector<std::uint8_t> bytes;  // count, address, data, checksum
  std::optional<std::string> error;
};

// The type and bytes of a line, or which rule the line breaks.
SrecLine srec_line(const TextLine& line) {
  const std::string_view text = line.text;
  const std::string where = at_line(line.number);
  if (text[0] != 'S')
    return {0, {}, fmt::format("{} is not an S-record: it does not start with 'S'", where)};
  if (text.size() < 2) return {0, {}, fmt::format("{} is cut short: it ends after the S", where)};
  if (text[1] < '0' || text[1] > '9')
    return {0, {}, fmt::format("{}: {} at column 2 is not a record type digit", where,
                               describe_character(text[1]))};
  const int type = text[1] - '0';
  const std::size_t address_size = ADDRESS_SIZE[type];
  if (address_size == 0) return {0, {}, fmt::format("{}: unknown record type S{}", where, type)};
  HexDigits digits = record_hex_digits(text.substr(2), line.number, 3);
  if (digits.error) return {0, {}, std::move(digits.error)};
  std::vector<std::uint8_t>& bytes = digits.bytes;
  if (bytes.size() < address_size + 2)
    return {0, {}, fmt::format("{} is cut short: {} bytes, an S{} record has at least {}", where,
                               bytes.size(), type, address_size + 2)};
  if (bytes[0] != bytes.size() - 1)
    return {0, {}, fmt::format("{}: the count says {} bytes after it, the line holds {}", where,
                               bytes[0], bytes.size() - 1)};
  return {type, std::move(bytes), std::nullopt};
}

}  // namespace

bool looks_like_srec(std::span<const std::uint8_t> file) {
  const std::string_view line = first_text_line(file);
  return line.size() > 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
         all_hex_digits(line.substr(2));
}

ChunkParse parse_srec(std::span<const std::uint8_t> file) {
  ChunkParse result;
  auto fail = [&](std::string message) {
    result.chunks.clear();
    result.error = std::move(message);
    return result;
  };
  std::size_t data_records = 0;
  std::size_t end_line = 0;  // of the S7, S8 or S9 record, once read
  for (const TextLine& line : text_lines(file)) {
    if (line.text.empty()) continue;
    const std::string where = at_line(line.number);
    if (end_line != 0)
      return fail(fmt::format("{}: data after the end record ({})", where, at_line(end_line)));
    SrecLine record = srec_line(line);
    if (record.error) return fail(std::move(*record.error));
    const std::vector<std::uint8_t>& bytes = record.bytes;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
      sum = static_cast<std::uint8_t>(sum + bytes[i]);
    const std::uint8_t needed = static_cast<std::uint8_t>(~sum);
    if (bytes.back() != needed)
      return fail(fmt::format("{}: bad checksum 0x{:02X}, the record needs 0x{:02X}", where,
                              bytes.back(), needed));
    const std::size_t address_size = ADDRESS_SIZE[record.type];
    std::uint64_t address = 0;
    for (std::size_t i = 1; i <= address_size; ++i) address = address << 8 | bytes[i];
    std::span<const std::uint8_t> data(bytes.data() + 1 + address_size,
                                       bytes.size() - 2 - address_size);
    switch (record.type) {
      case 1:
      case 2:
      case 3:
        ++data_records;
        if (!data.empty())
          result.chunks.push_back({address, Bytes(data.begin(), data.end()), where});
        break;
      case 0:
        break;  // the header: a name, not program bytes
      case 5:
      case 6:
        if (!data.empty())
          return fail(fmt::format("{}: an S{} record carries no data", where, record.type));
        if (address != data_records)
          return fail(fmt::format("{}: the S{} record counts {} data records, the file holds {} "
                                  "before it",
                                  where, record.type, address, data_records));
        break;
      default:  // 7, 8, 9: the start address; the uploads have their own start rule
        if (!data.empty())
          return fail(fmt::format("{}: an S{} record carries no data", where, record.type));
        end_line = line.number;
        break;
    }
  }
  return result;
}

}  // namespace qor
