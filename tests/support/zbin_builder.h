// Building Z-bin record streams for tests: record(0x8000, {1, 2, 3}) gives
// the address bytes low, high, bank, the length low, middle, high and the
// data. A stated length different from the data's size makes a broken record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace qor::testing {

inline Bytes record(std::uint32_t address, const Bytes& data,
                    std::optional<std::uint32_t> stated_length = std::nullopt) {
  std::uint32_t length = stated_length.value_or(static_cast<std::uint32_t>(data.size()));
  Bytes r{static_cast<std::uint8_t>(address),       static_cast<std::uint8_t>(address >> 8),
          static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(length),
          static_cast<std::uint8_t>(length >> 8),   static_cast<std::uint8_t>(length >> 16)};
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

inline Bytes stream(std::initializer_list<Bytes> parts) {
  Bytes s;
  for (const Bytes& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

inline Bytes filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// 0, 1, 2, ... wrapping at 256.
inline Bytes counting(std::size_t n, std::uint8_t first = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

}  // namespace qor::testing
