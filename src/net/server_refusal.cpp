/*
 * Turns what a server sent before the connection ended into one error line, falling back on the
 * caller's reason when no words are left.
 */
#include "net/server_refusal.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "base/ascii_text.h"
#include "text/device_text.h"

namespace qor {

std::string server_words(const Bytes& data) {
  constexpr std::size_t LONGEST = 200;
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  text = trim_ascii_blanks(text);
  // Without a line break find_first_of() gives npos, the largest value, so the text's size or
  // LONGEST decides. The cut can leave blanks at the end, hence the second trim.
  text = text.substr(0, std::min({text.find_first_of("\r\n"), text.size(), LONGEST}));
  return printable_device_text(trim_ascii_blanks(text));
}

std::string server_refusal_line(const std::string& name, const Bytes& said,
                                const std::string& reason) {
  const std::string words = server_words(said);
  if (words.empty()) return fmt::format("Error: serial port {} is gone ({})", name, reason);
  return fmt::format("Error: the port server {} refused the connection: {}", name, words);
}

}  // namespace qor
