/*
 * Appends bytes to a file that the constructor opens and the object keeps open; the text form of
 * append() goes through the byte form, and a failed open or write throws LogError.
 */
#include "terminal/terminal_log.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qor {

TerminalLog::TerminalLog(std::string path) : path_(std::move(path)) {
  // Cleared first so that an older error is not reported as the reason; still zero after a
  // failure, it selects the fallback text.
  errno = 0;
  file_.reset(std::fopen(path_.c_str(), "ab"));
  if (!file_) throw LogError(errno != 0 ? std::strerror(errno) : "cannot be opened");
  // Unbuffered: each append is one write to the system.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

void TerminalLog::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
    throw LogError(fmt::format("writing {} failed: {}", path_,
                               errno != 0 ? std::strerror(errno) : "short write"));
}

void TerminalLog::append(std::string_view text) {
  append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace qor
