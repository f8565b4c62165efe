// One record line of a text program file (Intel HEX, S-records) read as
// bytes, with the checks the two formats share, in this order: every
// character a hex digit, an even number of them, at least as many bytes as
// the smallest record, the count byte (the first) agreeing with the line,
// and the checksum (the last byte). The first check that fails gives the
// message, which names the line: "line 3: 'G' at column 9 is not a hex
// digit", "line 3: an odd number of hex digits (13)", "line 3 is cut short:
// 2 bytes, a record has at least 5", "line 3: the count says 3 data bytes,
// the line holds 1", "line 3: bad checksum 0x15, the record needs 0x14".
// What comes before the digits (':', "S1") each format checks itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// What a format's record line looks like, as far as the shared checks go.
struct RecordLayout {
  std::size_t column = 1;     // where the hex digits start in the line, counting from 1
  std::size_t least = 0;      // the fewest bytes a record has, checksum included
  std::string_view name;      // the record in the cut-short message: "a record"
  std::size_t uncounted = 1;  // bytes the count byte leaves out, itself included
  std::string_view counted;   // what the count counts, in its message: "data bytes"
  // The checksum a record needs, from the sum of the bytes before it (modulo
  // 256): its two's complement (the bytes then add up to 0) or its ones'.
  enum class Checksum { twos_complement, ones_complement } checksum{};
};

struct RecordLine {
  std::vector<std::uint8_t> bytes;  // count, the record's fields, checksum
  std::optional<std::string> error;
};

// The bytes of `digits`, the rest of the line numbered `line` after what
// comes before the digits, or the first rule they break.
RecordLine read_record_line(std::string_view digits, std::size_t line, const RecordLayout& layout);

// True when `digits` is not empty and holds only hexadecimal digits.
bool all_hex_digits(std::string_view digits);

// A character of a line as a message shows it: 'G', or "byte 0x07" when it
// is not printable ASCII.
std::string describe_character(char c);

}  // namespace qor
