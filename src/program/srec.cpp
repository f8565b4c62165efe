#include "program/srec.h"

#include <fmt/format.h>

#include "program/hex_record_line.h"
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
  auto fault = [](std::string message) { return SrecLine{0, {}, std::move(message)}; };
  if (text[0] != 'S')
    return fault(fmt::format("{} is not an S-record: it does not start with 'S'", where));
  if (text.size() < 2) return fault(fmt::format("{} is cut short: it ends after the S", where));
  if (text[1] < '0' || text[1] > '9')
    return fault(fmt::format("{}: {} at column 2 is not a record type digit", where,
                             describe_character(text[1])));
  const int type = text[1] - '0';
  const std::size_t address_size = ADDRESS_SIZE[type];
  if (address_size == 0) return fault(fmt::format("{}: unknown record type S{}", where, type));
  // The count covers the address, the data and the checksum; the checksum is
  // the ones' complement of the sum of the bytes before it.
  const std::string name = fmt::format("an S{} record", type);
  const RecordLayout layout{.column = 3,
                            .least = address_size + 2,
                            .name = name,
                            .uncounted = 1,
                            .counted = "bytes after it",
                            .checksum = RecordLayout::Checksum::ones_complement};
  RecordLine record = read_record_line(text.substr(2), line.number, layout);
  return {type, std::move(record.bytes), std::move(record.error)};
}

}  // namespace

bool looks_like_srec(std::span<const std::uint8_t> file) {
  const std::string_view line = first_text_line(file);
  return line.size() > 2 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9' &&
         all_hex_digits(line.substr(2));
}

ChunkParse parse_srec(std::span<const std::uint8_t> file) {
  ChunkParse result;
  std::size_t data_records = 0;
  std::size_t end_line = 0;  // of the S7, S8 or S9 record, once read
  for (const TextLine& line : text_lines(file)) {
    if (line.text.empty()) continue;
    const std::string where = at_line(line.number);
    if (end_line != 0)
      return chunk_fault(
          fmt::format("{}: data after the end record ({})", where, at_line(end_line)));
    SrecLine record = srec_line(line);
    if (record.error) return chunk_fault(std::move(*record.error));
    const std::vector<std::uint8_t>& bytes = record.bytes;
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
          return chunk_fault(fmt::format("{}: an S{} record carries no data", where, record.type));
        if (address != data_records)
          return chunk_fault(
              fmt::format("{}: the S{} record counts {} data records, the file holds {} "
                          "before it",
                          where, record.type, address, data_records));
        break;
      default:  // 7, 8, 9: the start address; the uploads have their own start rule
        if (!data.empty())
          return chunk_fault(fmt::format("{}: an S{} record carries no data", where, record.type));
        end_line = line.number;
        break;
    }
  }
  return result;
}

}  // namespace qor
