// The command codes the simulated board answers, the byte that follows the
// acknowledged preamble 55 AA. board.h describes each command's arguments
// and answer; any code not listed here ends its frame with no answer.
#pragma once

#include <array>
#include <cstdint>

namespace qor::sim {

enum Code : std::uint8_t {
  SYNC = 0x00,
  WRITE_MEM = 0x02,
  READ_MEM = 0x03,
  GET_INFO = 0x04,
  EXECUTE_MEM = 0x06,
  WRITE_FLASH = 0x07,
  READ_FLASH = 0x08,
  CLEAR_FLASH = 0x09,
  CHECK_FLASH = 0x0A,
  EXECUTE_FLASH = 0x0B,
};

// Every code the board answers, in ascending order.
inline constexpr std::array<std::uint8_t, 10> ANSWERED_CODES = {
    SYNC,        WRITE_MEM,  READ_MEM,   GET_INFO,    EXECUTE_MEM,
    WRITE_FLASH, READ_FLASH, CLEAR_FLASH, CHECK_FLASH, EXECUTE_FLASH,
};

}  // namespace qor::sim
