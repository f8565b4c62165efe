// A line typed at the Windows console, read whole in UTF-16 and handed on in
// UTF-8.
#include <string>

#include "base/windows_include.h"
#include "console/console.h"
#include "console/typed_line.h"
#include "port/win32_text.h"

namespace qor {
namespace {

// A console hands out a whole edited line in UTF-16; the menu works in UTF-8.
std::string read_from_console(HANDLE input) {
  std::wstring line;
  for (;;) {
    wchar_t c = 0;
    DWORD count = 0;
    if (!ReadConsoleW(input, &c, 1, &count, nullptr))
      throw ConsoleError("Reading a line: " + system_message(GetLastError()));
    if (count == 0 || c == L'\n') break;
    line += c;
  }
  return narrow(line);
}

// Redirected input arrives as bytes.
std::string read_from_file(HANDLE input) {
  std::string line;
  for (;;) {
    char c = 0;
    DWORD count = 0;
    if (!ReadFile(input, &c, 1, &count, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      throw ConsoleError("Reading a line: " + system_message(GetLastError()));
    }
    if (count == 0 || c == '\n') break;
    line += c;
  }
  return line;
}

}  // namespace

std::string read_console_line() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  std::string line = GetConsoleMode(input, &mode) ? read_from_console(input) : read_from_file(input);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

}  // namespace qor
