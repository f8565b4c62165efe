// The console on Windows: both console code pages switched to UTF-8 (65001)
// for the terminal's life and restored when the console object goes; keys
// read as console input records, so a wait for a key can also wait for the
// cancel event; text written through WriteConsoleW, never through the C
// runtime's narrow output, which garbles UTF-8.
//
// While raw (setup), Ctrl+C arrives as the key 0x03 instead of ending the
// program, and the console neither echoes nor edits lines; cleanup brings
// back the modes found at creation. Escape sequences (the colour filter) are
// interpreted where the console supports that. A console control handler
// gives back the modes and code pages found when the program is ended from
// outside: Ctrl+Break, the window closing, logoff or shutdown.
//
// While the console exists, standard error, when it is the console, is
// written the same way: each write of std::cerr is one WriteConsoleW call.
// The C runtime writes an unbuffered stream such as standard error a byte
// at a time, so a menu message would interleave with received text
// character by character, and a UTF-8 letter split between two writes would
// come out garbled.
#include <io.h>
#include "base/windows_include.h"

#include <algorithm>
#include <iostream>
#include <atomic>
#include <memory>
#include <streambuf>
#include <string>

#include "console/console.h"
#include "console/console_keys.h"
#include "port/win32_text.h"
#include "text/utf16.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace qor {
namespace {

std::string win32_error(const std::string& context, DWORD error) {
  return context + ": " + system_message(error);
}

bool is_console(HANDLE handle, DWORD* mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, mode);
}

std::u16string utf16_of(std::u32string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    append_utf16(out, is_surrogate(c) || c > 0x10FFFF ? char32_t{0xFFFD} : c);
  }
  return out;
}

// Writes all of the text; false when the console refuses.
bool write_wide(HANDLE screen, const wchar_t* at, std::size_t left) {
  while (left > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(screen, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

// UTF-8 text to the console, one call per write of the stream; keeps no
// state, so both terminal threads may use it.
class ConsoleTextBuffer final : public std::streambuf {
 public:
  explicit ConsoleTextBuffer(HANDLE screen) : screen_(screen) {}

 protected:
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    std::wstring wide = widen(std::string_view(text, static_cast<std::size_t>(size)));
    return write_wide(screen_, wide.data(), wide.size()) ? size : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }

 private:
  HANDLE screen_;
};

// What the console control handler restores when the program is ended from
// outside (Ctrl+Break, Ctrl+C while not raw, the window closing, logoff,
// shutdown): the modes and code pages found. Written only while not armed.
struct SavedConsole {
  std::atomic<bool> armed = false;
  HANDLE input = nullptr;
  HANDLE screen = nullptr;
  bool screen_is_console = false;
  DWORD input_mode = 0;
  DWORD screen_mode = 0;
  UINT output_cp = 0;
  UINT input_cp = 0;
};
SavedConsole g_saved;

void restore_saved_console() {
  if (!g_saved.armed.exchange(false)) return;
  SetConsoleMode(g_saved.input, g_saved.input_mode);
  if (g_saved.screen_is_console) SetConsoleMode(g_saved.screen, g_saved.screen_mode);
  if (g_saved.output_cp != 0) SetConsoleOutputCP(g_saved.output_cp);
  if (g_saved.input_cp != 0) SetConsoleCP(g_saved.input_cp);
}

// Runs on a thread of its own; FALSE lets the next handler (the default one,
// which ends the process) go on.
BOOL WINAPI restore_on_control(DWORD) {
  restore_saved_console();
  return FALSE;
}

class Console final : public ConsoleBase {
 public:
  Console()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        screen_(reinterpret_cast<HANDLE>(_get_osfhandle(output))),
        cancel_event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (!is_console(input_, &saved_input_mode_)) throw NotATerminal();
    if (cancel_event_ == nullptr)
      throw ConsoleError(win32_error("Creating the console wake-up", GetLastError()));
    saved_output_cp_ = GetConsoleOutputCP();
    saved_input_cp_ = GetConsoleCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    screen_is_console_ = is_console(screen_, &saved_screen_mode_);
    if (screen_is_console_)
      SetConsoleMode(screen_, saved_screen_mode_ | ENABLE_PROCESSED_OUTPUT |
                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    arm();
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    DWORD errors_mode = 0;
    if (is_console(errors, &errors_mode)) {
      errors_ = std::make_unique<ConsoleTextBuffer>(errors);
      saved_errors_ = std::cerr.rdbuf(errors_.get());
    }
  }

  ~Console() override {
    g_saved.armed = false;
    if (errors_) std::cerr.rdbuf(saved_errors_);
    SetConsoleMode(input_, saved_input_mode_);
    if (screen_is_console_) SetConsoleMode(screen_, saved_screen_mode_);
    if (saved_output_cp_ != 0) SetConsoleOutputCP(saved_output_cp_);
    if (saved_input_cp_ != 0) SetConsoleCP(saved_input_cp_);
    CloseHandle(cancel_event_);
  }

  void arm() {
    static const bool installed = SetConsoleCtrlHandler(restore_on_control, TRUE) != 0;
    (void)installed;
    g_saved.armed = false;
    g_saved.input = input_;
    g_saved.screen = screen_;
    g_saved.screen_is_console = screen_is_console_;
    g_saved.input_mode = saved_input_mode_;
    g_saved.screen_mode = saved_screen_mode_;
    g_saved.output_cp = saved_output_cp_;
    g_saved.input_cp = saved_input_cp_;
    g_saved.armed = true;
  }

  void setup() override {
    DWORD raw = saved_input_mode_ &
                ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    if (!SetConsoleMode(input_, raw))
      throw ConsoleError(win32_error("Setting the console mode", GetLastError()));
  }

  void cleanup() override {
    if (!SetConsoleMode(input_, saved_input_mode_))
      throw ConsoleError(win32_error("Restoring the console mode", GetLastError()));
  }

  std::optional<char32_t> getkey() override {
    for (;;) {
      HANDLE events[] = {input_, cancel_event_};
      DWORD woke = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0 + 1) return std::nullopt;
      if (woke != WAIT_OBJECT_0)
        throw ConsoleError(win32_error("Waiting for a key", GetLastError()));
      INPUT_RECORD record{};
      DWORD count = 0;
      if (!ReadConsoleInputW(input_, &record, 1, &count))
        throw ConsoleError(win32_error("Reading a key", GetLastError()));
      if (count == 0 || record.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      // A character typed as Alt + digits arrives when Alt is released.
      bool typed = key.bKeyDown || (key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0);
      // Keys without a character (arrows, function keys, Shift) give nothing.
      if (!typed || key.uChar.UnicodeChar == 0) continue;
      if (auto character = keys_.feed(static_cast<char16_t>(key.uChar.UnicodeChar)))
        return character;
    }
  }

  void write(std::u32string_view text) override {
    if (!screen_is_console_) return ConsoleBase::write(text);  // a file or pipe gets UTF-8
    std::u16string wide = utf16_of(text);
    if (!write_wide(screen_, reinterpret_cast<const wchar_t*>(wide.data()), wide.size()))
      throw ConsoleError(win32_error("Writing to the console failed", GetLastError()));
  }

  void cancel() override { SetEvent(cancel_event_); }

 private:
  HANDLE input_;
  HANDLE screen_;
  HANDLE cancel_event_;
  DWORD saved_input_mode_ = 0;
  DWORD saved_screen_mode_ = 0;
  bool screen_is_console_ = false;
  UINT saved_output_cp_ = 0;
  UINT saved_input_cp_ = 0;
  std::unique_ptr<ConsoleTextBuffer> errors_;  // standard error's buffer while it is the console
  std::streambuf* saved_errors_ = nullptr;
  ConsoleKeys keys_;  // owned by the thread that calls getkey
};

}  // namespace

std::unique_ptr<ConsoleBase> make_console() { return std::make_unique<Console>(); }

}  // namespace qor
