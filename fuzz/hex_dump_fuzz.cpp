// The hex dump of whatever the board sends back to a read.
//
// Property: the rows re-parse to the input. Row i is "LABEL:\tSLICE" with
// LABEL the start address plus 16*i in upper-case hex without leading zeros;
// every slice but the last is 48 characters and ends with a space, the last
// ends with its last pair; the slices, spaces removed, parse as hex back to
// exactly the input bytes. No bytes give no rows.
#include <fmt/format.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "link/hex.h"
#include "link/hex_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto start = input.ConsumeIntegral<std::uint32_t>();
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();

  const std::vector<std::string> rows = qor::hex_dump_rows(bytes, start);
  FUZZ_CHECK(rows.size() == (bytes.size() + 15) / 16);

  std::string hex;
  std::uint64_t label = start;
  for (std::size_t i = 0; i < rows.size(); ++i, label += 16) {
    const std::string prefix = fmt::format("{:X}:\t", label);
    FUZZ_CHECK(rows[i].starts_with(prefix));
    const std::string slice = rows[i].substr(prefix.size());
    const bool last = i + 1 == rows.size();
    if (!last) FUZZ_CHECK(slice.size() == 48 && slice.back() == ' ');
    if (last) FUZZ_CHECK(!slice.empty() && slice.size() <= 47 && slice.back() != ' ');
    for (std::size_t k = 0; k < slice.size(); ++k)
      FUZZ_CHECK((k % 3 == 2) == (slice[k] == ' '));
    for (char c : slice)
      if (c != ' ') hex += c;
  }
  FUZZ_CHECK(qor::parse_hex_token(hex) == bytes);
  return 0;
}
