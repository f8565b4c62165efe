// A settings file's text on Windows: one CreateFileW(), whose handle must be
// a disk file (GetFileType(), GetFileInformationByHandle()) no larger than
// the limit, read with ReadFile(). Who may write it is not checked.
#include "base/windows_include.h"
#include "port/win32_text.h"
#include "sys/settings_file_text.h"

namespace qor {
namespace {

struct Handle {
  HANDLE handle;
  ~Handle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

SettingsText read_settings_text(const std::filesystem::path& file, SettingsTrust) {
  SettingsText result;
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is named as one.
  const Handle opened{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (opened.handle == INVALID_HANDLE_VALUE) {
    result.fault = system_message(GetLastError());
    return result;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(opened.handle) != FILE_TYPE_DISK) {
    result.fault = "it is not a regular file";
    return result;
  }
  if (!GetFileInformationByHandle(opened.handle, &information)) {
    result.fault = system_message(GetLastError());
    return result;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.fault = "it is a folder";
    return result;
  }
  if (information.nFileSizeHigh != 0 || information.nFileSizeLow > SETTINGS_FILE_LIMIT) {
    result.fault = "it is larger than 1 MiB";
    return result;
  }
  // Up to one byte past the limit: a file that grows while it is read is
  // refused all the same.
  std::string text(SETTINGS_FILE_LIMIT + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    DWORD got = 0;
    if (!ReadFile(opened.handle, text.data() + length, static_cast<DWORD>(text.size() - length),
                  &got, nullptr)) {
      result.fault = system_message(GetLastError());
      return result;
    }
    if (got == 0) break;
    length += got;
  }
  return settings_text_read(std::move(text), length);
}

}  // namespace qor
