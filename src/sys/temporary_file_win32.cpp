// The temporary file on Windows: CreateFile(CREATE_NEW), WriteFile(),
// FlushFileBuffers(), CloseHandle(). The file is opened with FILE_SHARE_DELETE
// so that the console control handler, which Windows runs on a thread of its
// own, can delete it while it is open: it disappears when the process ends.
// Returning FALSE passes the event on to the handlers registered before, the
// last of which ends the process.
// The order of the steps and keeping are temporary_file.cpp's.
#include <algorithm>
#include <atomic>

#include "base/windows_include.h"
#include "port/win32_text.h"
#include "sys/system_temporary_file.h"

namespace qor {
namespace {

struct Registration {
  std::string path;
  Registration* outer = nullptr;
};

std::atomic<Registration*> g_innermost{nullptr};

BOOL WINAPI remove_on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // The process is about to end: every file still registered goes.
  for (Registration* r = g_innermost.exchange(nullptr); r != nullptr; r = r->outer)
    DeleteFileA(r->path.c_str());
  return FALSE;
}

class Win32TemporaryFile final : public SystemTemporaryFile {
 public:
  Win32TemporaryFile(HANDLE handle, std::string path) : handle_(handle) {
    registration_.path = std::move(path);
    static const bool installed = SetConsoleCtrlHandler(remove_on_control, TRUE) != 0;
    (void)installed;
    registration_.outer = g_innermost.load();
    g_innermost.store(&registration_);
  }

  ~Win32TemporaryFile() override {
    if (!kept()) unregister();
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!kept()) DeleteFileA(registration_.path.c_str());
  }

  Failure write_some(std::span<const std::uint8_t>& rest) override {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 20));
    if (!WriteFile(handle_, rest.data(), chunk, &written, nullptr))
      return system_message(GetLastError());
    rest = rest.subspan(written);
    return std::nullopt;
  }

  Failure sync_file() override {
    if (FlushFileBuffers(handle_)) return std::nullopt;
    return system_message(GetLastError());
  }

  Failure close_file() override {
    const bool closed = CloseHandle(handle_) != 0;
    const DWORD close_error = GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    if (closed) return std::nullopt;
    return system_message(close_error);
  }

 private:
  void unregister() override {
    Registration* expected = &registration_;
    g_innermost.compare_exchange_strong(expected, registration_.outer);
  }

  HANDLE handle_;
  Registration registration_;
};

}  // namespace

std::unique_ptr<TemporaryFile> create_temporary_file(const std::string& path,
                                                     TemporaryFileError& error) {
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error.name_taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error.reason = system_message(code);
    return nullptr;
  }
  return std::make_unique<Win32TemporaryFile>(handle, path);
}

}  // namespace qor
