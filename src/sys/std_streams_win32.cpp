/*
 * Handles the standard streams on Windows, where each is a system handle as well as a C runtime
 * stream, and the two have to agree. Output goes through the C runtime, while escape sequences and
 * the row count are settled with the console behind the handle. The two broken pipe calls do
 * nothing here, and no path is ever reported as being standard output.
 */
#include "base/windows_include.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "sys/env.h"

namespace qor {

void open_missing_standard_streams() {
  // A process started without a handle for a stream (a service, a detached
  // child) has none, and its C runtime descriptor is not open either.
  struct Stream {
    DWORD id;
    std::FILE* file;
    const char* mode;
  };
  const Stream streams[] = {{STD_INPUT_HANDLE, stdin, "r"},
                            {STD_OUTPUT_HANDLE, stdout, "w"},
                            {STD_ERROR_HANDLE, stderr, "w"}};
  for (const Stream& stream : streams) {
    const HANDLE handle = GetStdHandle(stream.id);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    if (!std::freopen("NUL", stream.mode, stream.file)) continue;
    // freopen() mends the C stream; the system handle is set as well, so that a later
    // GetStdHandle() finds NUL too.
    const intptr_t opened = _get_osfhandle(_fileno(stream.file));
    if (opened != -1) SetStdHandle(stream.id, reinterpret_cast<HANDLE>(opened));
  }
}

void ignore_broken_pipes() {}

void obey_broken_pipes() {}

std::size_t write_standard_output_once(std::string_view text) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
  // fwrite() may only have filled the buffer, so when the flush fails the answer is 0, even if
  // some bytes went out.
  return std::fflush(stdout) == 0 ? written : 0;
}

bool std_stream_is_terminal(StdStream stream) {
  DWORD mode = 0;
  switch (stream) {
    // _isatty() holds for any character device, NUL among them: keys come
    // only from a console.
    case StdStream::input: return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    case StdStream::output: return _isatty(_fileno(stdout)) != 0;
    case StdStream::error: return _isatty(_fileno(stderr)) != 0;
  }
  return false;
}

bool std_stream_takes_escapes(StdStream stream) {
  if (stream == StdStream::input || !std_stream_is_terminal(stream)) return false;
  // Older consoles lack the flag and refuse the mode.
  constexpr DWORD VIRTUAL_TERMINAL_PROCESSING = 0x0004;
  const HANDLE handle =
      GetStdHandle(stream == StdStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // NUL passes the _isatty() test above but has no console mode, so it is turned away here.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  // The flag is added to the mode bits already set, and the console keeps it afterwards.
  return (mode & VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(handle, mode | VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::optional<std::size_t> std_stream_rows(StdStream stream) {
  if (stream == StdStream::input || !std_stream_is_terminal(stream)) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE handle =
      GetStdHandle(stream == StdStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!GetConsoleScreenBufferInfo(handle, &info)) return std::nullopt;
  // Both edges belong to the window: Top 10 and Bottom 39 make 30 rows. The scroll buffer behind
  // it can be far longer.
  const long rows = long{info.srWindow.Bottom} - info.srWindow.Top + 1;
  if (rows <= 0) return std::nullopt;
  return static_cast<std::size_t>(rows);
}

std::FILE* binary_standard_output() {
  // What is buffered so far leaves under the old mode; from then on '\n' is no longer turned into
  // "\r\n".
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  return stdout;
}

bool is_standard_output(const std::string&) { return false; }

}  // namespace qor
