#include "console/console.h"

#include <string>

#include "console/typed_line.h"
#include "text/encoding_utf8.h"

namespace qor {

void ConsoleBase::write_bytes(std::span<const std::uint8_t> bytes) {
  write_to_console(byte_output, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void ConsoleBase::write(std::u32string_view text) {
  // Each thread keeps its buffer, so a steady stream of received chunks
  // costs no allocation once the buffer has grown.
  thread_local std::string buffer;
  buffer.clear();
  append_utf8(buffer, text);
  write_to_console(output, buffer.data(), buffer.size());
}

std::string ConsoleBase::read_line() { return read_console_line(); }

ConsoleScope::~ConsoleScope() {
  try {
    console_.setup();
  } catch (...) {
    // A destructor must not throw; the next getkey reports a broken console.
  }
}

}  // namespace qor
