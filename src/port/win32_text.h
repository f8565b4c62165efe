// Text conversions for the Windows variants (serial port, console, encodings):
// the program works in UTF-8, the Win32 API in UTF-16. Used only by *_win32.cpp
// files; no Windows types here.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view text);
// The system's description of an error code (GetLastError()), in UTF-8,
// without the trailing period and line end.
std::string system_message(unsigned long code);

}  // namespace qor
