// What the run says when the command line did not give what the mode needs
// (or gave an address that is none), where it meets it: after the port is
// opened and the board identified, with "Error: " before it. Under --strict
// the same words end the run as a usage error before any port is opened.
#pragma once

#include <string_view>

namespace qor {

inline constexpr std::string_view NO_READ_ADDRESS_OR_LENGTH =
    "you must provide the address and the length with which to read from";
inline constexpr std::string_view NO_READ_LENGTH = "you must provide the length of data to read";
inline constexpr std::string_view NO_HEX_STRING =
    "you must provide the hex string e.g 55 aa 00 20 ....";
inline constexpr std::string_view NO_EXECUTE_ADDRESS =
    "you must provide the address where the code will be executed from in memory or -k for "
    "flash";
inline constexpr std::string_view NO_PROGRAM_FILE =
    "you must provide the path for the .bin file if you want to write data to board";
inline constexpr std::string_view INVALID_ADDRESS =
    "Invalid value. The address must be 6 hexadecimal characters in the form BBAAAA";

}  // namespace qor
