// A run's event as a line of --json output, whatever its texts hold: a
// board's reply, a device's name, a file name, as any bytes.
//
// Properties: the line ends in its one line end, is valid UTF-8 (no
// overlong form, no surrogate, nothing past U+10FFFF) and parses as a JSON
// object whose first field is "event".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/run_event.h"
#include "fuzz_check.h"
#include "report/json_lines.h"

namespace {

constexpr int DEEPEST = 8;
constexpr std::size_t LONGEST_TEXT = 64;

qor::EventFields fields_from(FuzzedDataProvider& input, int depth);

qor::EventValue value_from(FuzzedDataProvider& input, int depth) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return nullptr;
    case 1:
      return input.ConsumeBool();
    case 2:
      return input.ConsumeIntegral<std::int64_t>();
    // Any double, infinities and NaN included.
    case 3:
      return input.ConsumeFloatingPoint<double>();
    case 4:
      return input.ConsumeRandomLengthString(LONGEST_TEXT);
    default:
      return depth < DEEPEST ? fields_from(input, depth + 1) : qor::EventValue(nullptr);
  }
}

qor::EventFields fields_from(FuzzedDataProvider& input, int depth) {
  qor::EventFields fields;
  const int count = input.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count && input.remaining_bytes() > 0; ++i) {
    std::string name = input.ConsumeRandomLengthString(LONGEST_TEXT);
    fields.push_back({std::move(name), value_from(input, depth)});
  }
  return fields;
}

// Strict UTF-8, as a reader that checks it sees it.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string board = input.ConsumeRandomLengthString(LONGEST_TEXT);
  qor::RunEvent event(input.ConsumeRandomLengthString(LONGEST_TEXT));
  event.fields = fields_from(input, 0);

  const std::string line = qor::json_line(event, board);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  FUZZ_CHECK(line.find('\n') == line.size() - 1);
  FUZZ_CHECK(valid_utf8(line));

  const auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
  FUZZ_CHECK(!parsed.is_discarded());
  FUZZ_CHECK(parsed.is_object() && !parsed.empty());
  FUZZ_CHECK(parsed.begin().key() == "event");
  return 0;
}
