/*
 * Holds memory as pages created on their first write, and flash as one flat block.
 */
#include "sim/board_storage.h"

#include <algorithm>

namespace qor::sim {

void Memory::write(std::uint32_t address, std::uint8_t byte) {
  address %= ADDRESS_SPACE;
  // Address 0x1234 goes to page 1, index 0x234. A page that already exists is kept with its
  // contents.
  auto [page, inserted] = pages_.try_emplace(address / PAGE);
  if (inserted) page->second.fill(0x00);
  page->second[address % PAGE] = byte;
}

std::uint8_t Memory::read(std::uint32_t address) const {
  address %= ADDRESS_SPACE;
  auto page = pages_.find(address / PAGE);
  // A read of an absent page answers zero without creating it.
  return page == pages_.end() ? 0x00 : page->second[address % PAGE];
}

Bytes Memory::read(std::uint32_t address, std::size_t length) const {
  Bytes out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i)
    out.push_back(read(static_cast<std::uint32_t>((address + i) % ADDRESS_SPACE)));
  return out;
}

Flash::Flash(std::size_t size) : bytes_(size, ERASED_FLASH_BYTE) {}

void Flash::erase() { std::fill(bytes_.begin(), bytes_.end(), ERASED_FLASH_BYTE); }

bool Flash::contains(std::uint64_t offset, std::uint64_t length) const {
  // The first test keeps the subtraction from going below zero, while offset + length could wrap.
  // With size 0x8000, offset 0x7FFF admits length 1 but not 2.
  return offset <= bytes_.size() && length <= bytes_.size() - offset;
}

void Flash::program(std::size_t offset, const Bytes& data) {
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes Flash::read(std::size_t offset, std::size_t length) const {
  Bytes out(length, ERASED_FLASH_BYTE);
  // Stops at the end of the flash; the rest of out keeps its erased fill.
  for (std::size_t i = 0; i < length && offset + i < bytes_.size(); ++i)
    out[i] = bytes_[offset + i];
  return out;
}

}  // namespace qor::sim
