// What the simulated board stores: its memory and its flash.
//
// Memory is a sparse 24-bit address space (bank byte, then a 16-bit address);
// bytes never written read as 0x00 and addresses wrap at 0xFFFFFF. Flash is a
// block of `size` bytes whose offset 0 is board address 0x8000; it starts out
// erased, every byte ERASED_FLASH_BYTE.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "base/bytes.h"

namespace qor::sim {

inline constexpr std::uint32_t ADDRESS_SPACE = 0x1000000;
inline constexpr std::uint32_t FLASH_BASE = 0x8000;
inline constexpr std::uint8_t ERASED_FLASH_BYTE = 0xFF;
inline constexpr std::size_t DEFAULT_FLASH_SIZE = 0x8000;

class Memory {
 public:
  void write(std::uint32_t address, std::uint8_t byte);
  std::uint8_t read(std::uint32_t address) const;
  Bytes read(std::uint32_t address, std::size_t length) const;

 private:
  static constexpr std::uint32_t PAGE = 4096;
  std::map<std::uint32_t, std::array<std::uint8_t, PAGE>> pages_;
};

class Flash {
 public:
  explicit Flash(std::size_t size = DEFAULT_FLASH_SIZE);

  std::size_t size() const { return bytes_.size(); }
  void erase();
  // True when offset..offset+length lies inside the flash.
  bool contains(std::uint64_t offset, std::uint64_t length) const;
  // Stores the bytes at the offset; the caller checks that they fit.
  void program(std::size_t offset, const Bytes& data);
  // Flips every bit of the byte at the offset, which must lie inside.
  void invert(std::size_t offset) { bytes_[offset] ^= 0xFF; }
  // Reads `length` bytes; offsets past the end read as erased.
  Bytes read(std::size_t offset, std::size_t length) const;

 private:
  Bytes bytes_;
};

}  // namespace qor::sim
