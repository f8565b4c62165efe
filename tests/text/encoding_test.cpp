#include "text/encoding.h"

#include <gtest/gtest.h>

#include "text/encoding_hexlify.h"
#include "text/encoding_utf8.h"

namespace qor {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::u32string decode_whole(std::string_view name, const Bytes& in) {
  return make_decoder(name)->decode(in, true);
}

// Decodes `in` cut into two pieces at `cut`.
std::u32string decode_split(std::string_view name, const Bytes& in, std::size_t cut) {
  auto decoder = make_decoder(name);
  const std::span<const std::uint8_t> all(in);
  std::u32string text = decoder->decode(all.first(cut));
  text += decoder->decode(all.subspan(cut), true);
  return text;
}

TEST(Utf8Decoder, ValidAndInvalidInputByMaximalSubparts) {
  struct Case {
    const char* what;
    std::string in;
    std::u32string out;
  };
  const Case cases[] = {
      {"ascii", "hello\r\n", U"hello\r\n"},
      {"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", U"\xe9\x20ac\x1f600"},
      {"highest code", "\xf4\x8f\xbf\xbf", U"\x10ffff"},
      {"lone continuation", "a\x80z", U"a\xfffdz"},
      {"overlong lead C0", "\xc0\xaf", U"\xfffd\xfffd"},
      {"E0 needs A0..BF", "\xe0\x80\x80", U"\xfffd\xfffd\xfffd"},
      {"surrogate ED A0", "\xed\xa0\x80", U"\xfffd\xfffd\xfffd"},
      {"cut-off three-byte", "\xe2\x82z", U"\xfffdz"},
      {"cut-off four-byte", "\xf0\x9f\x98" "A", U"\xfffd" "A"},
      {"above 10FFFF", "\xf4\x90\x80\x80", U"\xfffd\xfffd\xfffd\xfffd"},
      {"F5 and FF", "\xf5\xff", U"\xfffd\xfffd"},
      {"lead then lead", "\xc3\xc3\xa9", U"\xfffd\xe9"},
      {"cut off at the very end", "ok\xe2\x82", U"ok\xfffd"},
  };
  for (const auto& c : cases) {
    const Bytes in = bytes_of(c.in);
    const std::u32string whole = decode_whole("utf-8", in);
    EXPECT_EQ(whole, c.out) << c.what;
    for (std::size_t cut = 0; cut <= in.size(); ++cut)
      EXPECT_EQ(decode_split("utf-8", in, cut), whole) << c.what << " cut at " << cut;
  }
}

TEST(Utf8Decoder, CharacterWaitsForItsLastByte) {
  Utf8Decoder decoder;
  const Bytes euro = bytes_of("\xe2\x82\xac");
  EXPECT_EQ(decoder.decode(std::span(euro).first(2)), U"");
  EXPECT_TRUE(decoder.in_character());
  EXPECT_EQ(decoder.decode(std::span(euro).subspan(2)), U"\x20ac");
  EXPECT_FALSE(decoder.in_character());
}

TEST(Utf8Decoder, StrictModeThrows) {
  Utf8Decoder decoder(true);
  EXPECT_EQ(decoder.decode(bytes_of("\xc3\xa9")), U"\xe9");
  EXPECT_THROW(decoder.decode(bytes_of("\xff")), EncodingError);
  EXPECT_EQ(decoder.decode(bytes_of("a")), U"a");  // goes on afterwards
}

TEST(Utf8Encoder, EncodesAndReplacesWhatUtf8CannotCarry) {
  auto encoder = make_encoder("UTF-8");
  EXPECT_EQ(encoder->encode(U"a\xe9\x20ac\x1f600"), bytes_of("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
  EXPECT_EQ(encoder->encode(std::u32string{0xd800, 0x110000}), bytes_of("\xef\xbf\xbd\xef\xbf\xbd"));
}

TEST(Hexlify, DecodesBytesAsUpperCaseHexPairs) {
  EXPECT_EQ(decode_whole("hexlify", Bytes{0x48, 0x0d, 0x0a, 0xff, 0x00}), U"48 0D 0A FF 00 ");
  EXPECT_EQ(decode_whole("hexlify", {}), U"");
}

TEST(Hexlify, EncodesDigitPairsAndSkipsTheRest) {
  auto encoder = make_encoder("hexlify");
  EXPECT_EQ(encoder->encode(U"55 aa\r\n"), (Bytes{0x55, 0xaa}));
  EXPECT_EQ(encoder->encode(U"0"), Bytes{});  // waits for its partner
  EXPECT_EQ(encoder->encode(U"Dx1"), (Bytes{0x0d}));
  EXPECT_EQ(encoder->encode(U"f"), (Bytes{0x1f}));
  EXPECT_EQ(encoder->encode(U"zz\xe9 g"), Bytes{});
}

TEST(EncodingLookup, NamesAndAliases) {
  for (const char* name : {"UTF-8", "utf8", "Utf_8", "u8", "hexlify", "HEXLIFY", "latin1", "Latin-1",
                           "iso-8859-1", "ISO_8859_1", "l1", "ascii", "US-ASCII", "cp437",
                           "IBM437", "cp1252", "windows-1252", "Windows_1252", "utf-16le",
                           "koi8-r", "ISO 8859-15", "  utf-8 "})
    EXPECT_TRUE(is_known_encoding(name)) << name;
  for (const char* name : {"", "   ", "nothing", "utf-9", "latin1//IGNORE", "ascii,utf8", "../x"})
    EXPECT_FALSE(is_known_encoding(name)) << name;
}

TEST(EncodingLookup, UnknownNameIsReportedAsItself) {
  try {
    make_decoder("no-such-thing");
    FAIL() << "no exception";
  } catch (const UnknownEncoding& e) {
    EXPECT_STREQ(e.what(), "no-such-thing");
  }
  EXPECT_THROW(make_encoder("no-such-thing"), UnknownEncoding);
}

TEST(IconvEncoding, Latin1BothWays) {
  EXPECT_EQ(decode_whole("latin1", Bytes{0x41, 0xe9, 0xff, 0x80}), U"A\xe9\xff\x80");
  auto encoder = make_encoder("latin-1");
  EXPECT_EQ(encoder->encode(U"A\xe9\xff"), (Bytes{0x41, 0xe9, 0xff}));
  EXPECT_EQ(encoder->encode(U"\x20ac!\x1f600"), (Bytes{'?', '!', '?'}));
}

TEST(IconvEncoding, Cp437BothWays) {
  // 0x82 is é, 0xB0 the light shade, 0xE1 sharp s.
  EXPECT_EQ(decode_whole("cp437", Bytes{0x82, 0xb0, 0xe1, 0x41}), U"\xe9\x2591\xdf" "A");
  EXPECT_EQ(make_encoder("CP437")->encode(U"\xe9\x2591\x20ac"), (Bytes{0x82, 0xb0, '?'}));
}

TEST(IconvEncoding, UndecodableBytesBecomeReplacementCharacters) {
  // 0x81 has no character in windows-1252; 0x80 is the euro sign.
  EXPECT_EQ(decode_whole("cp1252", Bytes{0x80, 0x81, 0x41}), U"\x20ac\xfffd" "A");
  EXPECT_EQ(decode_whole("ascii", Bytes{0x41, 0xc8, 0x42}), U"A\xfffd" "B");
}

TEST(IconvEncoding, MultiByteCharacterSplitAcrossCalls) {
  // UTF-16LE through iconv: the euro sign 0x20AC as AC 20, cut in the middle.
  const Bytes in{0x41, 0x00, 0xac, 0x20, 0x42, 0x00};
  for (std::size_t cut = 0; cut <= in.size(); ++cut)
    EXPECT_EQ(decode_split("utf-16le", in, cut), U"A\x20ac" "B") << "cut at " << cut;
}

TEST(IconvEncoding, MultiByteEncodingsStayInStepAfterBadInput) {
  // After a unit that is not a character the next unit decodes as itself,
  // wherever the input is cut.
  struct Case {
    const char* name;
    Bytes in;
    std::u32string text;
  };
  const Case cases[] = {
      {"utf-16le", {0x00, 0xd8, 0x41, 0x00, 0x42, 0x00}, U"\xfffd" "AB"},  // lone high surrogate
      {"utf-16le", {0x00, 0xdc, 0x41, 0x00}, U"\xfffd" "A"},               // lone low surrogate
      {"utf-16le", {0x41, 0x00, 0x00, 0xd8}, U"A\xfffd"},                  // high surrogate at the end
      {"utf-16le", {0x41, 0x00, 0x00, 0xd8, 0x42}, U"A\xfffd\xfffd"},      // and a cut-off unit
      {"utf-16be", {0xdc, 0x00, 0x00, 0x41}, U"\xfffd" "A"},
      {"utf-32le", {0x00, 0x00, 0x11, 0x00, 0x41, 0x00, 0x00, 0x00}, U"\xfffd" "A"},  // above U+10FFFF
  };
  for (const auto& c : cases)
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut)
      EXPECT_EQ(decode_split(c.name, c.in, cut), c.text) << c.name << " cut at " << cut;
}

}  // namespace
}  // namespace qor
