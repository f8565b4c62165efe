/*
 * Decodes the hex digits of one record line and checks them against the format's RecordLayout.
 * read_record_line runs its checks in an order where each makes the next one possible, and returns
 * either the bytes or a message with no bytes. The two small helpers also serve code that
 * recognises a format or words its own messages.
 */
#include "program/hex_record_line.h"

#include <fmt/format.h>

#include "base/hex_digit.h"
#include "program/text_lines.h"

namespace qor {
namespace {

std::uint8_t needed_checksum(const std::vector<std::uint8_t>& bytes,
                             RecordLayout::Checksum checksum) {
  std::uint8_t sum = 0;
  // The last byte is the checksum itself and stays out of the sum.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    sum = static_cast<std::uint8_t>(sum + bytes[i]);
  // For 00 00 00 01 FF the sum is 1, so two's complement needs 0xFF and ones' complement 0xFE. The
  // cast drops the high bits that integer promotion adds.
  return static_cast<std::uint8_t>(checksum == RecordLayout::Checksum::twos_complement ? -sum
                                                                                       : ~sum);
}

}  // namespace

RecordLine read_record_line(std::string_view digits, std::size_t line, const RecordLayout& layout) {
  const std::string where = at_line(line);
  auto fault = [](std::string message) { return RecordLine{{}, std::move(message)}; };
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (hex_digit_value(digits[i]) < 0)
      return fault(fmt::format("{}: {} at column {} is not a hex digit", where,
                               describe_character(digits[i]), layout.column + i));
  }
  if (digits.size() % 2 != 0)
    return fault(fmt::format("{}: an odd number of hex digits ({})", where, digits.size()));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(
        static_cast<std::uint8_t>(hex_digit_value(digits[i]) << 4 | hex_digit_value(digits[i + 1])));
  // Guards the reads of the first and last byte below. `least` must be at least 1 and no smaller
  // than `uncounted`, or the subtraction could wrap.
  if (bytes.size() < layout.least)
    return fault(fmt::format("{} is cut short: {} bytes, {} has at least {}", where, bytes.size(),
                             layout.name, layout.least));
  // With 5 uncounted bytes, a line of 21 bytes must have the count 16.
  if (bytes[0] != bytes.size() - layout.uncounted)
    return fault(fmt::format("{}: the count says {} {}, the line holds {}", where, bytes[0],
                             layout.counted, bytes.size() - layout.uncounted));
  const std::uint8_t needed = needed_checksum(bytes, layout.checksum);
  if (bytes.back() != needed)
    return fault(fmt::format("{}: bad checksum 0x{:02X}, the record needs 0x{:02X}", where,
                             bytes.back(), needed));
  return {std::move(bytes), std::nullopt};
}

bool all_hex_digits(std::string_view digits) {
  if (digits.empty()) return false;
  for (char c : digits)
    if (hex_digit_value(c) < 0) return false;
  return true;
}

std::string describe_character(char c) {
  // A plain char may be signed; the cast keeps 0x80 and above positive for the range test and the
  // hex output.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02X}", byte);
}

}  // namespace qor
