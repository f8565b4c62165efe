/*
 * Converts text between UTF-8 and UTF-16 and words system errors. widen() and narrow() each call
 * the API twice, first without a buffer to measure, then to fill a string of that size.
 * system_message() passes the system's UTF-16 text through narrow().
 */
#include "port/win32_text.h"

#include <fmt/format.h>
#include "base/windows_include.h"

#include <climits>

namespace qor {

std::wstring widen(std::string_view text) {
  // The API takes lengths as int and fails on a length of zero, so empty and oversized text both
  // give an empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because placeholders such as %1 would need arguments, and none are passed
  // here.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return fmt::format("error {}", code);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.remove_suffix(1);
  std::string message = narrow(text);
  // `text` is a view of this buffer, so it is freed only after narrow() has copied it.
  LocalFree(buffer);
  return message.empty() ? fmt::format("error {}", code) : message;
}

}  // namespace qor
