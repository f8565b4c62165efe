// Text encodings for the terminal: incremental decoders (bytes from the port
// to text) and encoders (typed text to bytes for the port), looked up by name.
//
// Names match without regard to case, and "-", "_" and spaces are alike
// ("UTF-8", "utf8", "Latin_1", "ISO 8859-1"). Built in are "utf-8" and
// "hexlify" (bytes shown as hex digits, see encoding_hexlify.h); common
// aliases (latin1, l1, ascii, us-ascii, cp437, cp1252, windows-1252, ...) are
// translated, and every other name goes to the platform's converter.
//
// Errors are always replaced, never raised: an undecodable byte sequence
// becomes U+FFFD (for UTF-8 one per maximal invalid subsequence), and a
// character the target cannot represent becomes '?'.
//
// A decoder or encoder belongs to one thread at a time; the terminal replaces
// it whole rather than sharing it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes the next bytes of the stream. A character cut off at the end is
  // kept and completed by the next call; with `final` it becomes U+FFFD.
  virtual std::u32string decode(std::span<const std::uint8_t> bytes, bool final = false) = 0;
};

class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual std::vector<std::uint8_t> encode(std::u32string_view text) = 0;
};

// The name is known, but no decoder or encoder could be made for it.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lookup does not know the name; what() is the name itself, so the menu
// can print "--- invalid encoding name: {}".
class UnknownEncoding : public EncodingError {
 public:
  using EncodingError::EncodingError;
};

bool is_known_encoding(std::string_view name);
// The name is the built-in "hexlify", in any spelling the lookup takes.
bool is_hexlify(std::string_view name);

// Throw UnknownEncoding for a name the lookup does not know, EncodingError
// when the converter cannot be opened for another reason.
std::unique_ptr<Decoder> make_decoder(std::string_view name);
std::unique_ptr<Encoder> make_encoder(std::string_view name);

}  // namespace qor
