#include "upload/send_block.h"

#include "upload/line_drain.h"

namespace qor {

void send_block(QORSerial& link, std::string_view code, std::span<const std::uint8_t> address,
                std::span<const std::uint8_t> length, std::span<const std::uint8_t> data,
                Progress& progress, Env& env) {
  // The link may print an error about the preamble: not over the progress line.
  progress.hide();
  link.write_bin_command(code);
  // The board has answered the preamble: the line is empty up to here.
  const auto since = env.now();
  for (std::uint8_t b : address) link.write_byte(b);
  for (std::uint8_t b : length) link.write_byte(b);
  for (std::uint8_t b : data) {
    link.write_byte(b);
    progress.advance();
  }
  drain_line(link.serial(), 1 + address.size() + length.size() + data.size(), since,
             [&progress] { progress.refresh(); }, env);
}

}  // namespace qor
