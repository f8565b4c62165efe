// The user's console as the terminal needs it: raw single keys without line
// editing, echo or signal keys, a way to wake a thread blocked on a key, and
// output of received text and bytes.
//
// ConsoleBase is the interface and the do-nothing console: setup, cleanup,
// getkey and cancel do nothing, write_bytes and write write to the
// descriptors given, read_line reads standard input. make_console() makes the platform's console
// (console_posix.cpp, console_win32.cpp).
//
// Threads: "tx" calls getkey, setup, cleanup and scopes; "rx" calls write,
// write_bytes and cancel; "tx" also calls write for the local echo. Writes
// are not locked: each call is one write to the descriptor, so output from
// the two threads interleaves only at call boundaries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qor {

class ConsoleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Standard input is not a terminal, so there is nothing to read keys from.
// what() is the whole line to print.
class NotATerminal : public ConsoleError {
 public:
  NotATerminal() : ConsoleError("Error: standard input is not a terminal; the terminal needs one") {}
};

// cancel() ended a wait for a line of input.
class LineCancelled : public ConsoleError {
 public:
  LineCancelled() : ConsoleError("Reading a line: cancelled") {}
};

class ConsoleBase {
 public:
  // Descriptors of the raw standard output (bytes pass unchanged) and the
  // text standard output (text is written as UTF-8); both 1 normally.
  explicit ConsoleBase(int byte_output_fd = 1, int output_fd = 1)
      : byte_output(byte_output_fd), output(output_fd) {}
  virtual ~ConsoleBase() = default;
  ConsoleBase(const ConsoleBase&) = delete;
  ConsoleBase& operator=(const ConsoleBase&) = delete;

  // Raw: single keys, no echo, no signal keys.
  virtual void setup() {}
  // Normal again: the attributes found when the console was made.
  virtual void cleanup() {}
  // Waits for the next key. Empty when cancel() woke it up (or was called
  // since the last getkey): "no key", the caller checks whether to stop.
  // Throws ConsoleError when the keyboard cannot be read.
  virtual std::optional<char32_t> getkey() { return std::nullopt; }
  // One write of the bytes, unchanged. Throws ConsoleError on failure.
  virtual void write_bytes(std::span<const std::uint8_t> bytes);
  // One write of the text in UTF-8; codes UTF-8 cannot carry become U+FFFD.
  virtual void write(std::u32string_view text);
  // One line of user input for the menu's prompts, without its line end
  // (typed_line.h). Throws ConsoleError when the input cannot be read,
  // LineCancelled when a console that can be woken was cancelled meanwhile.
  virtual std::string read_line();
  // Makes a getkey() blocked in another thread return at once with no key
  // (a read_line(), where it can be woken, ends with LineCancelled). Safe to
  // call from any thread.
  virtual void cancel() {}

  const int byte_output;
  const int output;
};

// Normal console for the length of a scope: the constructor calls cleanup(),
// the destructor setup(), also when an exception leaves the scope (the
// exception goes on). The menu reads each line of user input in one.
class ConsoleScope {
 public:
  explicit ConsoleScope(ConsoleBase& console) : console_(console) { console_.cleanup(); }
  ~ConsoleScope();
  ConsoleScope(const ConsoleScope&) = delete;
  ConsoleScope& operator=(const ConsoleScope&) = delete;

 private:
  ConsoleBase& console_;
};

// The console of this platform over standard input and output. On POSIX
// systems it throws NotATerminal when standard input is not a terminal.
// From its creation on, the attributes it found are restored whenever the
// program ends: at exit and on SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT and
// SIGPIPE; and while it is stopped by SIGTSTP.
std::unique_ptr<ConsoleBase> make_console();

// Writes all of `size` bytes to `fd` with as few calls as the descriptor
// allows (normally one); throws ConsoleError on failure. Defined per platform.
void write_to_console(int fd, const char* data, std::size_t size);

}  // namespace qor
