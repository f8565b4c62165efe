// Bytes written as tests write them: hex digit pairs, spaces allowed
// ("55 AA 03"); an empty text is no bytes. Text that is not hex fails the
// test that wrote it (bad_optional_access). spaced_hex() writes bytes back
// that way, so that a failed comparison shows where the bytes differ.
#pragma once

#include <fmt/format.h>

#include <span>
#include <string>

#include "base/bytes.h"
#include "link/hex.h"

namespace qor::testing {

inline Bytes hex(std::string text) {
  std::erase(text, ' ');
  if (text.empty()) return {};
  return parse_hex_token(text).value();
}

inline std::string spaced_hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) text += fmt::format("{}{:02X}", text.empty() ? "" : " ", b);
  return text;
}

}  // namespace qor::testing
