// The terminal's decoders: bytes from the board, as they arrive in pieces of
// any size, turned into text.
//
// The last input byte picks the encoding (UTF-8, hexlify, latin1, cp437 or
// UTF-16LE through the platform converter), the four before it seed the
// chunk sizes (0 to 9 bytes, empty chunks included), the rest is the line.
//
// Properties:
//   - decoding in chunks gives the same text as decoding the whole at once;
//   - every decoded character is a Unicode scalar value (no surrogates,
//     nothing above U+10FFFF), so the console can always write it;
//   - UTF-8: valid input decodes to its code points and encodes back to the
//     same bytes; the decoding of any input encodes and decodes to itself;
//   - hexlify: each byte shows as two upper-case digits and a space, and the
//     hexlify encoder turns that text back into the bytes;
//   - latin1 and cp437: one character per byte, no replacement, and the
//     encoder gives the bytes back;
//   - UTF-16LE: the decoding is the one written from the definition of
//     UTF-16 (a bad unit costs one replacement and what follows stays in
//     step), and it encodes and decodes to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text/encoding.h"

namespace {

constexpr const char* ENCODINGS[] = {"UTF-8", "hexlify", "latin1", "cp437", "utf-16le"};

std::u32string decode_whole(const char* name, std::span<const std::uint8_t> bytes) {
  return qor::make_decoder(name)->decode(bytes, true);
}

std::u32string decode_chunked(const char* name, std::span<const std::uint8_t> bytes,
                              std::uint32_t seed) {
  auto decoder = qor::make_decoder(name);
  std::minstd_rand chunks(seed | 1);
  std::u32string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(chunks() % 10, bytes.size() - at);
    text += decoder->decode(bytes.subspan(at, n), false);
    at += n;
  }
  text += decoder->decode({}, true);
  return text;
}

bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The code points of well-formed UTF-8, or nothing; written from the table
// of well-formed byte sequences, independently of the decoder.
std::optional<std::u32string> strict_utf8(std::span<const std::uint8_t> b) {
  std::u32string out;
  for (std::size_t i = 0; i < b.size();) {
    const std::uint8_t c = b[i];
    int need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    char32_t code;
    if (c < 0x80) { need = 0; code = c; }
    else if (c >= 0xC2 && c <= 0xDF) { need = 1; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) {
      need = 2; code = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3; code = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return std::nullopt;
    }
    for (int k = 1; k <= need; ++k) {
      if (i + static_cast<std::size_t>(k) >= b.size()) return std::nullopt;
      const std::uint8_t next = b[i + static_cast<std::size_t>(k)];
      if (next < (k == 1 ? lo : 0x80) || next > (k == 1 ? hi : 0xBF)) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    out += code;
    i += static_cast<std::size_t>(need) + 1;
  }
  return out;
}

// UTF-16LE from its definition, independently of the decoder: a high
// surrogate followed by a low one is one character; any other surrogate and a
// cut-off last byte are U+FFFD each.
std::u32string reference_utf16le(std::span<const std::uint8_t> b) {
  auto unit = [&](std::size_t at) { return static_cast<char32_t>(b[at] | b[at + 1] << 8); };
  auto high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  std::u32string out;
  std::size_t i = 0;
  while (i + 2 <= b.size()) {
    const char32_t u = unit(i);
    i += 2;
    if (high(u) && i + 2 <= b.size() && low(unit(i))) {
      out += 0x10000 + ((u - 0xD800) << 10) + (unit(i) - 0xDC00);
      i += 2;
    } else {
      out += high(u) || low(u) ? char32_t{0xFFFD} : u;
    }
  }
  if (i < b.size()) out += 0xFFFD;
  return out;
}

std::vector<std::uint8_t> encode(const char* name, const std::u32string& text) {
  return qor::make_encoder(name)->encode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto which = input.ConsumeIntegralInRange<std::size_t>(0, std::size(ENCODINGS) - 1);
  const auto seed = input.ConsumeIntegral<std::uint32_t>();
  const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
  const char* name = ENCODINGS[which];

  const std::u32string whole = decode_whole(name, bytes);
  FUZZ_CHECK(decode_chunked(name, bytes, seed) == whole);
  for (char32_t c : whole) FUZZ_CHECK(is_scalar(c));

  const std::string_view chosen(name);
  if (chosen == "UTF-8") {
    if (auto expected = strict_utf8(bytes)) {
      FUZZ_CHECK(whole == *expected);
      FUZZ_CHECK(encode(name, whole) == bytes);
    }
    FUZZ_CHECK(decode_whole(name, encode(name, whole)) == whole);
  } else if (chosen == "hexlify") {
    FUZZ_CHECK(whole.size() == bytes.size() * 3);
    constexpr char32_t DIGITS[] = U"0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      FUZZ_CHECK(whole[3 * i] == DIGITS[bytes[i] >> 4]);
      FUZZ_CHECK(whole[3 * i + 1] == DIGITS[bytes[i] & 0x0F]);
      FUZZ_CHECK(whole[3 * i + 2] == U' ');
    }
    FUZZ_CHECK(encode(name, whole) == bytes);
  } else if (chosen == "latin1" || chosen == "cp437") {
    FUZZ_CHECK(whole.size() == bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      FUZZ_CHECK(whole[i] != 0xFFFD);
      if (chosen == "latin1") FUZZ_CHECK(whole[i] == bytes[i]);
    }
    FUZZ_CHECK(encode(name, whole) == bytes);
  } else {
    FUZZ_CHECK(whole == reference_utf16le(bytes));
    FUZZ_CHECK(decode_whole(name, encode(name, whole)) == whole);
  }
  return 0;
}
