#include <io.h>
#include "base/windows_include.h"

#include <algorithm>

#include "console/console.h"
#include "port/win32_text.h"

namespace qor {

// Straight to the descriptor's handle with WriteFile: the bytes pass
// unchanged, without the C runtime's text-mode translation. The console
// shows them as UTF-8 while its output code page is 65001.
void write_to_console(int fd, const char* data, std::size_t size) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE)
    throw ConsoleError("Writing to the console failed: no such output");
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr))
      throw ConsoleError("Writing to the console failed: " + system_message(GetLastError()));
    data += written;
    size -= written;
  }
}

}  // namespace qor
