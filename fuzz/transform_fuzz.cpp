// The terminal's transformation chains and the quoted form of the "debug"
// traces, the menu and the key names, over any text a decoder or the
// keyboard can produce.
//
// The input picks an end-of-line mode, a list of filter names (now and then
// one that no table holds) and a text.
//
// Properties:
//   - build_chain refuses exactly the lists holding an unknown name, naming
//     the first one;
//   - tx changes only line ends, as the mode says (crlf: LF -> CR LF, cr:
//     LF -> CR, lf: nothing); the filters leave typed text alone;
//   - received text leaves a chain whose outermost filter (the first in the
//     list) is "nocontrol" without any code below 32 or DEL; "default"
//     leaves only BS, TAB, LF and CR of them; "printable" leaves ASCII
//     from space to '~', BS, TAB, LF, CR, control pictures and subscript
//     digits only;
//   - the quoted form and key_description are pure printable ASCII, and the
//     quoted form reads back to the text; the "debug" traces are
//     " [RX:...] " / " [TX:...] " around the quoted form.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/key_description.h"
#include "text/transform_tables.h"

namespace {

constexpr const char* EOLS[] = {"lf", "cr", "crlf"};
constexpr const char* NAMES[] = {"colorize", "debug",     "default",  "direct",
                                 "nocontrol", "printable", "nothing", "Default"};

bool printable_ascii(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted form back; nothing when it is not one.
std::optional<std::u32string> unquote(const std::string& q) {
  if (q.size() < 3 || q[0] != 'u') return std::nullopt;
  const char quote = q[1];
  if ((quote != '\'' && quote != '"') || q.back() != quote) return std::nullopt;
  std::u32string text;
  for (std::size_t i = 2; i + 1 < q.size(); ++i) {
    const char c = q[i];
    if (c == quote) return std::nullopt;  // an unescaped enclosing quote
    if (c != '\\') {
      text += static_cast<char32_t>(c);
      continue;
    }
    if (++i + 1 >= q.size()) return std::nullopt;
    const char e = q[i];
    std::size_t digits = 0;
    if (e == '\\' || e == quote) text += static_cast<char32_t>(e);
    else if (e == 't') text += U'\t';
    else if (e == 'n') text += U'\n';
    else if (e == 'r') text += U'\r';
    else if (e == 'x') digits = 2;
    else if (e == 'u') digits = 4;
    else if (e == 'U') digits = 8;
    else return std::nullopt;
    if (digits == 0) continue;
    if (i + digits > q.size() - 2) return std::nullopt;
    char32_t code = 0;
    for (std::size_t k = 1; k <= digits; ++k) {
      const int d = hex_digit(q[i + k]);
      if (d < 0) return std::nullopt;
      code = code * 16 + static_cast<char32_t>(d);
    }
    text += code;
    i += digits;
  }
  return text;
}

std::u32string consume_text(FuzzedDataProvider& input) {
  std::u32string text;
  const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) {
    const auto b = input.ConsumeIntegral<std::uint8_t>();
    if (b < 0xF0) text += static_cast<char32_t>(b);
    else text += input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF);
  }
  return text;
}

std::u32string expected_tx(std::string_view eol, const std::u32string& text) {
  if (eol == "lf") return text;
  std::u32string out;
  for (char32_t c : text) {
    if (c != U'\n') out += c;
    else if (eol == "cr") out += U'\r';
    else out += U"\r\n";
  }
  return out;
}

void check_quoted(const std::u32string& text) {
  const std::string quoted = qor::quoted_form(text);
  FUZZ_CHECK(printable_ascii(quoted));
  FUZZ_CHECK(unquote(quoted) == text);
  for (char32_t c : text) FUZZ_CHECK(printable_ascii(qor::key_description(c)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string eol = EOLS[input.ConsumeIntegralInRange<std::size_t>(0, 2)];
  std::vector<std::string> filters(input.ConsumeIntegralInRange<std::size_t>(0, 4));
  for (auto& name : filters) name = NAMES[input.ConsumeIntegralInRange<std::size_t>(0, 7)];
  const std::u32string text = consume_text(input);
  check_quoted(text);

  const std::string* unknown = nullptr;
  for (const auto& name : filters)
    if (!unknown && !qor::find_transformation(name)) unknown = &name;

  std::ostringstream trace;
  std::shared_ptr<const qor::TransformChain> chain;
  try {
    chain = qor::build_chain(*qor::parse_eol_mode(eol), filters, trace);
  } catch (const qor::UnknownTransformation& error) {
    FUZZ_CHECK(unknown && error.name() == *unknown);
    return 0;
  }
  FUZZ_CHECK(!unknown);

  FUZZ_CHECK(chain->tx(text) == expected_tx(eol, text));
  const std::u32string received = chain->rx(text);
  const std::u32string echoed = chain->echo(text);
  (void)echoed;

  const std::string outer = filters.empty() ? "" : filters.front();
  for (char32_t c : received) {
    const bool line_code = c == 8 || c == 9 || c == 10 || c == 13;
    if (outer == "nocontrol") FUZZ_CHECK(c >= 32 && c != 127);
    if (outer == "default") FUZZ_CHECK((c >= 32 || line_code) && c != 127);
    if (outer == "printable")
      FUZZ_CHECK((c >= 32 && c <= 126) || line_code || (c >= 0x2400 && c <= 0x241F) ||
                 (c >= 0x2080 && c <= 0x2089));
  }

  // Each trace is " [RX:" or " [TX:", a quoted form, "] ".
  const std::string traced = trace.str();
  FUZZ_CHECK(printable_ascii(traced));
  for (std::size_t at = 0; at < traced.size();) {
    FUZZ_CHECK(traced.compare(at, 5, " [RX:") == 0 || traced.compare(at, 5, " [TX:") == 0);
    const std::size_t start = at + 5;
    FUZZ_CHECK(start + 2 < traced.size() && traced[start] == 'u');
    const char quote = traced[start + 1];
    std::size_t k = start + 2;
    while (k < traced.size() && traced[k] != quote) k += traced[k] == '\\' ? 2 : 1;
    FUZZ_CHECK(k < traced.size() && traced.compare(k + 1, 2, "] ") == 0);
    FUZZ_CHECK(unquote(traced.substr(start, k + 1 - start)).has_value());
    at = k + 3;
  }
  return 0;
}
