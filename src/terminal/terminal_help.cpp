// What the menu shows: the help text and the settings display.
#include <fmt/format.h>

#include "terminal/key_description.h"
#include "terminal/serial_terminal.h"

namespace qor {
namespace {

// Both words fit the {:8} columns of the settings display: "inactive" fills all 8 places and
// "active" gets two spaces, so the labels after them line up.
std::string_view state_word(bool active) { return active ? "active" : "inactive"; }

// Changes its own copy, byte by byte. The cast to unsigned char matters where char is signed:
// std::toupper is undefined for negative values other than EOF.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Only builds the text; _show_help() reports it. The key codes are written out here and again in
// the command table of handle_menu_key(), so a key changed in one place must be changed in the
// other.
std::string SerialTerminal::get_help_text() const {
  const auto key = [](char32_t code) { return key_description(code); };
  const std::string exit = key(exit_character), menu = key(menu_character);
  std::string text = "\n";
  text += fmt::format("--- {} ({}) - terminal - help\n", port_layer_name(),
                      port_layer_version().value_or("unknown version"));
  text += "---\n";
  text += fmt::format("--- {:8} Exit program\n", exit);
  text += fmt::format("--- {:8} Menu escape key, followed by:\n", menu);
  text += "--- Menu keys:\n";
  text += fmt::format("---    {:7} Send the menu character itself to remote\n", menu);
  text += fmt::format("---    {:7} Send the exit character itself to remote\n", exit);
  // Control codes count the letters from 1: 0x09 is the ninth, Ctrl+I, and 0x15 is 21, Ctrl+U.
  text += fmt::format("---    {:7} Show info\n", key(0x09));
  text += fmt::format("---    {:7} Upload file (prompt will be shown)\n", key(0x15));
  text += fmt::format("---    {:7} encoding\n", key(0x01));
  text += fmt::format("---    {:7} edit filters\n", key(0x06));
  text += "--- Toggles:\n";
  text += fmt::format("---    {:7} BREAK\n", key(0x02));
  text += fmt::format("---    {:7} echo  {:7} EOL\n", key(0x05), key(0x0c));
  text += "---\n";
  return text;
}

void SerialTerminal::dump_port_settings() {
  const LineSettings& p = serial_.settings();
  std::string text = fmt::format("\n--- Settings: {}  {},{},{},{}\n", serial_.name(), p.baudrate,
                                 p.bytesize, p.parity, p.stopbits);
  text += fmt::format("--- RTS: {:8}  DTR: {:8}  BREAK: {:8}\n", state_word(serial_.rts()),
                      state_word(serial_.dtr()), state_word(serial_.break_condition()));
  // When the port gives no modem status, this line is left out rather than showing all four as
  // inactive.
  if (const auto lines = serial_.modem_status()) {
    text += fmt::format("--- CTS: {:8}  DSR: {:8}  RI: {:8}  CD: {:8}\n", state_word(lines->cts),
                        state_word(lines->dsr), state_word(lines->ri), state_word(lines->cd));
  }
  text += fmt::format("--- software flow control: {}\n", state_word(p.xonxoff));
  text += fmt::format("--- hardware flow control: {}\n", state_word(p.rtscts));
  text += fmt::format("--- serial input encoding: {}\n", input_encoding_);
  text += fmt::format("--- serial output encoding: {}\n", output_encoding_);
  text += fmt::format("--- EOL: {}\n", upper(eol_));
  // The names are joined with single spaces; with no filters nothing follows the colon.
  text += fmt::format("--- filters: {}\n", fmt::format("{}", fmt::join(filters_, " ")));
  _report(text);
}

}  // namespace qor
