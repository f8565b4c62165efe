// Hex tokens: what the raw mode's --hex-string and every link write go
// through.
//
// Property: parse_hex_token accepts exactly the texts of even length made of
// hex digits, and an accepted token's bytes written back as hex give the
// token again (in lower case); separate_hex of them re-parses, spaces
// removed, to the same bytes.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "link/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  const auto bytes = qor::parse_hex_token(token);

  bool valid = size % 2 == 0;
  for (char c : token) valid = valid && std::isxdigit(static_cast<unsigned char>(c)) != 0;
  FUZZ_CHECK(bytes.has_value() == valid);
  if (!bytes) return 0;

  FUZZ_CHECK(bytes->size() == size / 2);
  std::string lower(token);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  FUZZ_CHECK(qor::hex_text(*bytes) == lower);

  std::string spaced = qor::separate_hex(*bytes);
  FUZZ_CHECK(spaced.size() == (bytes->empty() ? 0 : bytes->size() * 3 - 1));
  std::erase(spaced, ' ');
  FUZZ_CHECK(qor::parse_hex_token(spaced) == bytes);
  return 0;
}
