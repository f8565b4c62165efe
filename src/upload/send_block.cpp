#include "upload/send_block.h"

#include <array>

namespace qor {
namespace {

constexpr std::array<char, 512> make_token_table() {
  constexpr char digits[] = "0123456789abcdef";
  std::array<char, 512> table{};
  for (int b = 0; b < 256; ++b) {
    table[2 * b] = digits[b >> 4];
    table[2 * b + 1] = digits[b & 0x0F];
  }
  return table;
}

constexpr std::array<char, 512> TOKENS = make_token_table();

}  // namespace

std::string_view byte_token(std::uint8_t byte) { return {TOKENS.data() + 2 * byte, 2}; }

void send_block(QORSerial& link, std::string_view code, std::span<const std::uint8_t> address,
                std::span<const std::uint8_t> length, std::span<const std::uint8_t> data,
                Progress& progress, const UploadEnv& env) {
  // The link may print an error about the preamble: not over the progress line.
  progress.hide();
  link.write_bin_command(code);
  // The board has answered the preamble: the line is empty up to here.
  const auto since = std::chrono::steady_clock::now();
  for (std::uint8_t b : address) link.write_serial(byte_token(b));
  for (std::uint8_t b : length) link.write_serial(byte_token(b));
  for (std::uint8_t b : data) {
    link.write_serial(byte_token(b));
    progress.advance();
  }
  env.drain(link.serial(), 1 + address.size() + length.size() + data.size(), since,
            [&progress] { progress.refresh(); });
}

}  // namespace qor
