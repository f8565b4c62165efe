// Hex tokens and hex text: the way the link names bytes.
//
// A hex token is a text of hexadecimal digit pairs, either case ("55", "0a",
// "55aa04"); it stands for the bytes it encodes. An empty token stands for no
// bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qor {

// The bytes of a token, or nothing when it has odd length or a non-hex digit.
std::optional<Bytes> parse_hex_token(std::string_view token);

// The byte as two lower-case hex digits: the form of file bytes as tokens.
// Points into a static table; nothing is allocated.
std::string_view hex_byte(std::uint8_t byte);

// The bytes as one lower-case hex text without spaces ("00", "ff", "0000").
std::string hex_text(std::span<const std::uint8_t> bytes);

// Upper-case hex pairs separated by single spaces ("00 1A FF"); empty for none.
std::string separate_hex(std::span<const std::uint8_t> bytes);

}  // namespace qor
