// The board address the user types with -a.
//
// Property: convert_address accepts exactly six hexadecimal characters; the
// wire address is the three pairs in the order low, high, bank with the case
// kept, so they read backwards give the text again, and address_value is the
// text's value as a 24-bit number.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "run/address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto wire = qor::convert_address(text);

  bool valid = size == 6;
  for (char c : text) valid = valid && std::isxdigit(static_cast<unsigned char>(c)) != 0;
  FUZZ_CHECK(wire.has_value() == valid);
  if (!wire) return 0;

  FUZZ_CHECK((*wire)[2] + (*wire)[1] + (*wire)[0] == text);
  std::uint32_t value = 0;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    value = value * 16 + static_cast<std::uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  FUZZ_CHECK(qor::address_value(*wire) == value);
  return 0;
}
