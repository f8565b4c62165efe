// The "tx" thread: keyboard to port, and the menu.
#include <fmt/format.h>

#include "terminal/serial_terminal.h"

namespace qor {

void SerialTerminal::writer() {
  try {
    bool menu_active = false;
    while (alive_) {
      const std::optional<char32_t> key = console_->getkey();
      if (!alive_) break;
      if (!key) continue;  // woken without a key
      if (menu_active) {
        handle_menu_key(*key);
        menu_active = false;
      } else if (*key == menu_character) {
        menu_active = true;
      } else if (*key == exit_character) {
        stop();
        break;
      } else {
        send_key(*key);
      }
    }
  } catch (const std::exception& error) {
    alive_ = false;
    messages_ << fmt::format("\n--- transmitter stopped: {} ---\n", error.what()) << std::flush;
  }
}

// The key through the chain's tx, encoded, to the port; the echo through the
// chain's echo.
void SerialTerminal::send_key(char32_t key) {
  const auto chain = chain_.load();
  const std::u32string typed(1, key);
  const std::vector<std::uint8_t> bytes = tx_encoder_->encode(chain->tx(typed));
  if (!bytes.empty()) serial_.write(bytes);  // hexlify waits for the second digit
  if (echo_) console_->write(chain->echo(typed));
}

}  // namespace qor
