/*
 * Looks up an encoding name and builds its decoder or encoder. Both factories and both queries go
 * through resolve(), so they agree on which names exist. It reduces the name to a key, tries the
 * built-in encodings first, and otherwise offers the platform converter a list of spellings. The
 * factories turn a failed lookup into UnknownEncoding, while the queries just answer false.
 */
#include "text/encoding.h"

#include "text/encoding_hexlify.h"
#include "text/encoding_platform.h"
#include "text/encoding_utf8.h"

namespace qor {
namespace {

struct Alias {
  // Compared with key_of() output, so a key holding a capital or a separator would never match.
  std::string_view key;  // lower case, without "-", "_" and spaces
  std::string_view name;
};

constexpr Alias ALIASES[] = {
    {"latin1", "ISO-8859-1"},   {"l1", "ISO-8859-1"},      {"iso88591", "ISO-8859-1"},
    {"cp819", "ISO-8859-1"},    {"8859", "ISO-8859-1"},    {"latin9", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},      {"iso885915", "ISO-8859-15"}, {"ascii", "ASCII"},
    {"usascii", "ASCII"},       {"646", "ASCII"},          {"cp437", "CP437"},
    {"ibm437", "CP437"},        {"437", "CP437"},          {"cp850", "CP850"},
    {"ibm850", "CP850"},        {"850", "CP850"},          {"cp1252", "CP1252"},
    {"windows1252", "CP1252"},  {"1252", "CP1252"},        {"cp1251", "CP1251"},
    {"windows1251", "CP1251"},  {"cp1250", "CP1250"},      {"windows1250", "CP1250"},
    {"utf16", "UTF-16"},        {"utf16le", "UTF-16LE"},   {"utf16be", "UTF-16BE"},
    {"utf32", "UTF-32"},        {"utf32le", "UTF-32LE"},   {"utf32be", "UTF-32BE"},
    {"koi8r", "KOI8-R"},        {"koi8u", "KOI8-U"},       {"shiftjis", "SHIFT_JIS"},
    {"sjis", "SHIFT_JIS"},      {"eucjp", "EUC-JP"},       {"euckr", "EUC-KR"},
};

enum class Builtin { Utf8, Hexlify };

// Either builtin is set and platform_name is empty, or builtin is empty and platform_name holds
// what the platform lookup returned.
struct Resolved {
  std::optional<Builtin> builtin;
  std::string platform_name;
};

bool is_separator(char c) { return c == '-' || c == '_' || c == ' '; }

// ASCII only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "ISO 8859-1" and "iso_8859-1" both give "iso88591".
std::string key_of(std::string_view name) {
  std::string key;
  for (char c : name)
    if (!is_separator(c)) key += lower(c);
  return key;
}

// The spellings to offer the platform: the alias target, then the name as
// typed with its separators written as "-", as "_" and left out.
std::vector<std::string> spellings(std::string_view name, const std::string& key) {
  // For "Latin_1" the list is ISO-8859-1, Latin_1, LATIN-1, LATIN_1, LATIN1. Repeats are possible
  // and are left in.
  std::vector<std::string> out;
  for (const auto& alias : ALIASES)
    if (alias.key == key) out.emplace_back(alias.name);
  out.emplace_back(name);
  for (char sep : {'-', '_'}) {
    std::string s;
    for (char c : name) s += is_separator(c) ? sep : upper(c);
    out.push_back(std::move(s));
  }
  std::string joined;
  for (char c : key) joined += upper(c);
  out.push_back(std::move(joined));
  return out;
}

// Trimming matters for spellings(), since key_of() drops spaces anyway: " koi8-r" would otherwise
// also be offered as "-KOI8-R".
std::optional<Resolved> resolve(std::string_view name) {
  // Surrounding spaces are not part of a name.
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const std::string key = key_of(name);
  // A name of separators alone, such as "--", is unknown, as is an empty one.
  if (key.empty()) return std::nullopt;
  if (key == "utf8" || key == "u8") return Resolved{Builtin::Utf8, {}};
  if (key == "hexlify") return Resolved{Builtin::Hexlify, {}};
  const auto candidates = spellings(name, key);
  if (auto platform_name = platform_encoding::resolve(candidates))
    return Resolved{std::nullopt, std::move(*platform_name)};
  return std::nullopt;
}

// The exception carries the name as the caller gave it, before trimming.
Resolved resolve_or_throw(std::string_view name) {
  auto resolved = resolve(name);
  if (!resolved) throw UnknownEncoding(std::string(name));
  return std::move(*resolved);
}

}  // namespace

bool is_known_encoding(std::string_view name) { return resolve(name).has_value(); }

// An unknown name gives false rather than an exception, so callers can ask before the name has
// been checked.
bool is_hexlify(std::string_view name) {
  const auto resolved = resolve(name);
  return resolved && resolved->builtin == Builtin::Hexlify;
}

std::unique_ptr<Decoder> make_decoder(std::string_view name) {
  const Resolved r = resolve_or_throw(name);
  // An empty builtin compares unequal to both values, so a platform name falls through to the last
  // line.
  if (r.builtin == Builtin::Utf8) return std::make_unique<Utf8Decoder>();
  if (r.builtin == Builtin::Hexlify) return std::make_unique<HexlifyDecoder>();
  return platform_encoding::make_decoder(r.platform_name);
}

std::unique_ptr<Encoder> make_encoder(std::string_view name) {
  const Resolved r = resolve_or_throw(name);
  if (r.builtin == Builtin::Utf8) return std::make_unique<Utf8Encoder>();
  if (r.builtin == Builtin::Hexlify) return std::make_unique<HexlifyEncoder>();
  return platform_encoding::make_encoder(r.platform_name);
}

}  // namespace qor
