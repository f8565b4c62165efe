// The "rx" thread: port to console.
#include <fmt/format.h>

#include "terminal/serial_terminal.h"

namespace qor {
namespace {

// A read returns everything that is waiting, up to this much, so that a fast
// line costs one decode, one pass of the chain and one console write for
// many bytes.
constexpr std::size_t READ_CHUNK = 64 * 1024;

}  // namespace

void SerialTerminal::reader() {
  try {
    while (alive_ && reader_alive_) {
      const Bytes data = serial_.read(READ_CHUNK);
      if (data.empty()) continue;  // read timeout or a cancel: look at the flags again
      if (raw_) {
        console_->write_bytes(data);
        continue;
      }
      // Take the decoder and chain that are current for this chunk; "tx" may
      // publish new ones meanwhile. A character cut at the end of the chunk
      // stays in the decoder (a newly published decoder starts afresh).
      const auto decoder = rx_decoder_.load();
      const auto chain = chain_.load();
      console_->write(chain->rx(decoder->decode(data)));
    }
  } catch (const PortError& error) {
    // The device failed or went away: the whole terminal ends. The report
    // goes out before "tx" is woken, so that it comes before the exit line.
    messages_ << fmt::format("\n--- serial port error: {} ---\n", error.what()) << std::flush;
    alive_ = false;
    console_->cancel();
  } catch (const std::exception& error) {
    // The console cannot be written: the reader ends, the keyboard goes on.
    messages_ << fmt::format("\n--- receiver stopped: {} ---\n", error.what()) << std::flush;
  }
  std::lock_guard lock(reader_end_mutex_);
  reader_ended_ = true;
  reader_end_.notify_all();
}

}  // namespace qor
