// The terminal's log file (--log): what the terminal receives, appended to a
// file. The file is opened (created when missing, appended to otherwise)
// before the port is, so that a file that cannot be written stops the run
// before anything is sent.
//
// Every chunk goes to the system with one unbuffered write as it arrives:
// nothing received is ever held in the program, so the log is complete
// whichever way the terminal ends (exit key, port error, a signal that ends
// the program). A write to a file costs a copy into the system's cache, far
// less than the console write of the same chunk.
//
// Threads: only "rx" appends; the name is read by the menu.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace qor {

class LogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TerminalLog {
 public:
  // Opens `path` for appending. LogError with the system's reason when it
  // cannot be opened.
  explicit TerminalLog(std::string path);

  const std::string& path() const { return path_; }

  // Appends the bytes (or the text, UTF-8). LogError when the file cannot
  // take them (a full disk).
  void append(std::span<const std::uint8_t> bytes);
  void append(std::string_view text);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace qor
