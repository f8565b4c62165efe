// The keys of the Windows console as the terminal sees them. The console
// delivers UTF-16 code units; this turns them into characters: a surrogate
// pair becomes one character, Enter (CR) becomes LF, and the codes 0 and 14
// announce a special key whose following code is thrown away with them.
// Pure and portable, so it is tested everywhere.
#pragma once

#include <optional>

namespace qor {

class ConsoleKeys {
 public:
  // Feeds the next code unit; returns the key it completes, if any.
  std::optional<char32_t> feed(char16_t unit);

 private:
  bool skip_next_ = false;
  char16_t high_surrogate_ = 0;
};

}  // namespace qor
