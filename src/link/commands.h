// The QOR bootloader's command codes.
//
// Frame of one command on the wire:
//   host  -> 55            (one write)
//   host  -> AA            (one write)
//   board -> CC            acknowledges the preamble
//   host  -> command code  (one write)
//   host  -> argument and data bytes, one write per token, back to back
//   board -> the reply, if the command has one: every byte until the line
//            stays silent for the read timeout (--fast ends it sooner,
//            link/reply_ending.h)
// Addresses go out low, high, bank; lengths low first, except the check
// command, whose three length bytes go out middle, low, high. The codes 01
// (echo) and 05 (execute with debugging) exist but no mode sends them.
#pragma once

#include <string_view>

namespace qor {

inline constexpr std::string_view QOR_PREAMBLE_1 = "55";
inline constexpr std::string_view QOR_PREAMBLE_2 = "AA";
inline constexpr unsigned char QOR_ACKNOWLEDGE = 0xCC;

inline constexpr std::string_view QOR_SYNC_COMMAND = "00";           // reply 00: synchronised
inline constexpr std::string_view QOR_WRITE_MEM_COMMAND = "02";      // address(3) length(2) data, no reply
inline constexpr std::string_view QOR_READ_MEM_COMMAND = "03";       // address(3) length(2), reply: bytes
inline constexpr std::string_view QOR_GET_INFO_COMMAND = "04";       // reply: identification record
inline constexpr std::string_view QOR_EXECUTE_MEM_COMMAND = "06";    // address(3), no reply
inline constexpr std::string_view QOR_WRITE_FLASH_COMMAND = "07";    // 00 80 00, length(3), image; reply after 2 s
inline constexpr std::string_view QOR_READ_FLASH_COMMAND = "08";     // 00 00 00, length(3), reply: bytes
inline constexpr std::string_view QOR_CLEAR_FLASH_COMMAND = "09";    // reply: 00 cleared, FF failed
inline constexpr std::string_view QOR_CHECK_FLASH_COMMAND = "0A";    // address(3), length(3) middle/low/high
inline constexpr std::string_view QOR_EXECUTE_FLASH_COMMAND = "0B";  // no reply

}  // namespace qor
