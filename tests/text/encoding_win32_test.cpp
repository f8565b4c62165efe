// The Windows code-page converters behind the encoding lookup.
#include <gtest/gtest.h>

#include "text/encoding.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::u32string decode_in_pieces(std::string_view name, const Bytes& bytes) {
  auto decoder = make_decoder(name);
  std::u32string out;
  for (std::uint8_t b : bytes) out += decoder->decode(std::span(&b, 1));
  return out + decoder->decode({}, true);
}

TEST(CodePageEncoding, DoubleByteCharactersSurviveBeingCut) {
  // Shift_JIS: A, HIRAGANA A (82 A0), half-width KATAKANA A (B1), B.
  EXPECT_EQ(decode_in_pieces("shift_jis", Bytes{0x41, 0x82, 0xa0, 0xb1, 0x42}),
            U"A\x3042\xff71"
            "B");
  EXPECT_EQ(decode_in_pieces("cp932", Bytes{0x41, 0x82}), U"A\xfffd");
  EXPECT_EQ(make_encoder("sjis")->encode(U"\x3042z\x20ac"), (Bytes{0x82, 0xa0, 'z', '?'}));
}

TEST(CodePageEncoding, NamesBecomeCodePages) {
  EXPECT_EQ(decode_in_pieces("koi8-r", Bytes{0xc1}), U"\x430");
  EXPECT_EQ(make_encoder("windows-1251")->encode(U"\x416"), Bytes{0xc6});
  EXPECT_EQ(make_encoder("ibm850")->encode(U"\xe9"), Bytes{0x82});
  EXPECT_EQ(make_encoder("ISO 8859-15")->encode(U"\x20ac"), Bytes{0xa4});
  for (const char* name : {"cp65001x", "cp65000", "iso-2022-jp", "cp50220", "iso8859-12"})
    EXPECT_FALSE(is_known_encoding(name)) << name;
}

TEST(CodePageEncoding, Utf32AndUtf16BigEndian) {
  EXPECT_EQ(make_encoder("utf-32be")->encode(U"\x1f600"), (Bytes{0x00, 0x01, 0xf6, 0x00}));
  EXPECT_EQ(decode_in_pieces("utf-32be", Bytes{0x00, 0x01, 0xf6, 0x00, 0x00}), U"\x1f600\xfffd");
  EXPECT_EQ(make_encoder("utf-16be")->encode(U"\x1f600"), (Bytes{0xd8, 0x3d, 0xde, 0x00}));
  EXPECT_EQ(decode_in_pieces("utf-16be", Bytes{0xd8, 0x3d, 0xde, 0x00, 0x00, 0x41}),
            U"\x1f600"
            "A");
}

}  // namespace
}  // namespace qor
