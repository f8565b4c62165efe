// The menu: after the menu key, the next key is a command. Runs on "tx".
#include <fmt/format.h>

#include <array>
#include <string_view>

#include "terminal/key_description.h"
#include "terminal/serial_terminal.h"

namespace qor {
namespace {

std::string_view state_word(bool active) { return active ? "active" : "inactive"; }

}  // namespace

void SerialTerminal::handle_menu_key(char32_t key) {
  struct Command {
    std::u32string_view keys;
    void (SerialTerminal::*action)(char32_t);
  };
  // Tested in this order, after the menu and exit characters themselves.
  static constexpr std::array<Command, 8> COMMANDS{{
      {U"\x15", &SerialTerminal::_upload_file},            // Ctrl+U
      {U"\x08hH?", &SerialTerminal::_show_help},           // Ctrl+H, h, H, ?
      {U"\x02", &SerialTerminal::_toggle_break},           // Ctrl+B
      {U"\x05", &SerialTerminal::_toggle_echo},            // Ctrl+E
      {U"\x06", &SerialTerminal::_edit_filters},           // Ctrl+F
      {U"\x0c", &SerialTerminal::_next_eol},               // Ctrl+L
      {U"\x01", &SerialTerminal::_change_encoding},        // Ctrl+A
      {U"\x09", &SerialTerminal::_show_settings},          // Ctrl+I
  }};

  if (key == menu_character || key == exit_character) {
    _send_menu_character(key);
    return;
  }
  for (const Command& command : COMMANDS) {
    if (command.keys.find(key) != std::u32string_view::npos) {
      (this->*command.action)(key);
      return;
    }
  }
  _report(fmt::format("--- unknown menu character {} --\n", key_description(key)));
}

void SerialTerminal::_report(std::string_view text) { messages_ << text << std::flush; }

// The character itself goes out encoded but untransformed; its echo unchanged.
void SerialTerminal::_send_menu_character(char32_t key) {
  const std::u32string typed(1, key);
  serial_.write(tx_encoder_->encode(typed));
  if (echo_) console_->write(typed);
}

void SerialTerminal::_show_help(char32_t) { _report(get_help_text()); }

void SerialTerminal::_toggle_break(char32_t) {
  const bool active = !serial_.break_condition();
  serial_.set_break(active);
  _report(fmt::format("--- BREAK {} ---\n", state_word(active)));
}

void SerialTerminal::_toggle_echo(char32_t) {
  echo_ = !echo_;
  _report(fmt::format("--- local echo {} ---\n", state_word(echo_)));
}

void SerialTerminal::_next_eol(char32_t) {
  eol_ = std::string(next_eol_mode(eol_));
  std::string upper = eol_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  _report(fmt::format("--- EOL: {} ---\n", upper));
  update_transformations();
}

void SerialTerminal::_show_settings(char32_t) { dump_port_settings(); }

}  // namespace qor
