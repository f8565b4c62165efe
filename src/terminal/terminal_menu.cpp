// The menu's table and the commands that need no answer from the user: the
// help, the settings display, the toggles and the line commands (the reset
// pulse, DTR, RTS, BREAK). Run on "tx"; what "rx" uses is handed over whole
// (the flag of the time stamps, a new display).
#include "terminal/terminal_menu.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "terminal/serial_terminal.h"
#include "text/key_description.h"

namespace qor {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds BREAK_LENGTH = 250ms;

std::string_view state_word(bool active) { return active ? "active" : "inactive"; }
std::string_view on_off(bool on) { return on ? "on" : "off"; }

// A control key as Ctrl+X, a letter as itself (its capital works too).
std::string key_name(char32_t key) {
  return key < 32 ? key_description(key) : std::string(1, static_cast<char>(key));
}

}  // namespace

// Where a command stands in the help.
enum class HelpSection { menu_keys, toggles, none };

struct TerminalMenu::Command {
  std::u32string_view keys;  // the first one is shown in the help
  void (TerminalMenu::*action)(char32_t);
  HelpSection section;
  std::string_view help;     // empty: the port loan's own line
  bool shares_line = false;  // the next command's help goes on the same line
  bool needs_loan = false;   // only while a port loan is set
};

// In the help's order; tested after the menu and exit characters themselves.
const TerminalMenu::Command TerminalMenu::COMMANDS[] = {
    {U"\x09", &TerminalMenu::show_info, HelpSection::menu_keys, "Show info"},  // Ctrl+I
    {U"\x15", &TerminalMenu::upload_file, HelpSection::menu_keys,              // Ctrl+U
     "Upload file (prompt will be shown)"},
    {U"\x12", &TerminalMenu::lend_port, HelpSection::menu_keys, "", false, true},    // Ctrl+R
    {U"\x01", &TerminalMenu::change_encoding, HelpSection::menu_keys, "encoding"},   // Ctrl+A
    {U"\x06", &TerminalMenu::edit_filters, HelpSection::menu_keys, "edit filters"},  // Ctrl+F
    {U"bB", &TerminalMenu::change_baudrate, HelpSection::menu_keys,
     "baud rate (prompt will be shown)"},
    {U"pP", &TerminalMenu::pulse_dtr, HelpSection::menu_keys, "pulse DTR: reset the board"},
    {U"kK", &TerminalMenu::send_break, HelpSection::menu_keys, "BREAK for 250 ms"},
    {U"gG", &TerminalMenu::toggle_log, HelpSection::menu_keys,
     "log file: start (prompt will be shown) or stop"},
    {U"\x02", &TerminalMenu::toggle_break, HelpSection::toggles, "BREAK"},      // Ctrl+B
    {U"\x05", &TerminalMenu::toggle_echo, HelpSection::toggles, "echo", true},  // Ctrl+E
    {U"\x0c", &TerminalMenu::next_eol, HelpSection::toggles, "EOL"},            // Ctrl+L
    {U"dD", &TerminalMenu::toggle_dtr, HelpSection::toggles, "DTR"},
    {U"rR", &TerminalMenu::toggle_rts, HelpSection::toggles, "RTS"},
    {U"tT", &TerminalMenu::toggle_timestamps, HelpSection::toggles, "timestamps"},
    {U"xX", &TerminalMenu::toggle_hex, HelpSection::toggles, "hex display"},
    {U"\x08hH?", &TerminalMenu::show_help, HelpSection::none, ""},  // Ctrl+H, h, H, ?
};

static_assert(PortLoan::KEY == 0x12);

void TerminalMenu::handle_key(char32_t key) {
  if (key == session_.menu_character_ || key == session_.exit_character_) {
    send_menu_character(key);
    return;
  }
  for (const Command& command : COMMANDS) {
    if (command.needs_loan && !session_.port_loan_) continue;
    if (command.keys.find(key) != std::u32string_view::npos) {
      try {
        (this->*command.action)(key);
      } catch (const PromptCancelled&) {
        // The terminal ends; the command's prompt was left unanswered.
      }
      return;
    }
  }
  report(fmt::format("--- unknown menu character {} --\n", key_description(key)));
}

std::string TerminalMenu::help_text() const {
  const std::string exit = key_description(session_.exit_character_);
  const std::string menu = key_description(session_.menu_character_);
  std::string text = "\n";
  text += fmt::format("--- {} ({}) - terminal - help\n", port_layer_name(),
                      port_layer_version().value_or("unknown version"));
  text += "---\n";
  text += fmt::format("--- {:8} Exit program\n", exit);
  text += fmt::format("--- {:8} Menu escape key, followed by:\n", menu);
  text += "--- Menu keys:\n";
  text += fmt::format("---    {:7} Send the menu character itself to remote\n", menu);
  text += fmt::format("---    {:7} Send the exit character itself to remote\n", exit);
  bool line_begun = false;
  for (const HelpSection section : {HelpSection::menu_keys, HelpSection::toggles}) {
    if (section == HelpSection::toggles) text += "--- Toggles:\n";
    for (const Command& command : COMMANDS) {
      if (command.section != section || (command.needs_loan && !session_.port_loan_)) continue;
      if (!line_begun) text += "---    ";
      const std::string_view help =
          command.help.empty() ? session_.port_loan_->help() : command.help;
      text += fmt::format("{:7} {}", key_name(command.keys.front()), help);
      line_begun = command.shares_line;
      text += line_begun ? "  " : "\n";
    }
  }
  text += "--- (the letters in either case)\n";
  text += "---\n";
  return text;
}

void TerminalMenu::report(std::string_view text) { session_.report(text); }

// The character itself goes out encoded but untransformed; its echo unchanged.
void TerminalMenu::send_menu_character(char32_t key) {
  const std::u32string typed(1, key);
  session_.port_writer_->send(session_.tx_encoder_->encode(typed));
  if (session_.echo_) session_.console_->write(typed);
}

void TerminalMenu::show_help(char32_t) { report(help_text()); }

void TerminalMenu::show_info(char32_t) { show_settings(); }

void TerminalMenu::lend_port(char32_t) { session_.request_port_loan(); }

void TerminalMenu::toggle_echo(char32_t) {
  session_.echo_ = !session_.echo_;
  report(fmt::format("--- local echo {} ---\n", state_word(session_.echo_)));
}

void TerminalMenu::next_eol(char32_t) {
  session_.eol_ = next_eol_mode(session_.eol_);
  report(fmt::format("--- EOL: {} ---\n", eol_label(session_.eol_)));
  session_.update_transformations();
}

// "rx" reads the flag for every chunk.
void TerminalMenu::toggle_timestamps(char32_t) {
  session_.timestamps_ = !session_.timestamps_;
  report(fmt::format("--- timestamps {} ---\n", on_off(session_.timestamps_)));
}

// Off gives back the mode the settings choose (the encoding's, or raw).
void TerminalMenu::toggle_hex(char32_t) {
  session_.hex_display_ = !session_.hex_display_;
  session_.publish_display();
  report(fmt::format("--- hex display {} ---\n", on_off(session_.hex_display_)));
}

// The line commands. On a port whose server keeps the line as it sets it
// (socket://), a line command would only pretend: it says so and does
// nothing.
bool TerminalMenu::line_travels(std::string_view what) {
  if (session_.serial_.carries_line_control()) return true;
  report(
      fmt::format("--- {} does not travel through {} ---\n", what,
                  session_.port_scheme_.empty() ? session_.serial_.name() : session_.port_scheme_));
  return false;
}

void TerminalMenu::toggle_break(char32_t) {
  if (!line_travels("BREAK")) return;
  SerialPort& serial = session_.serial_;
  const bool active = !serial.break_condition();
  serial.set_break(active);
  report(fmt::format("--- BREAK {} ---\n", state_word(active)));
}

// The run's reset sequence (by default DTR inactive, active, inactive,
// 0.3 s each): the board restarts. The keyboard waits meanwhile; the held
// line states are set again after it.
void TerminalMenu::pulse_dtr(char32_t) {
  const ResetSequence& sequence = session_.reset_;
  const bool named_pulse = sequence == default_reset_sequence();
  if (!sequence.resets()) {
    report("--- the reset sequence is none: nothing sent ---\n");
    return;
  }
  if (!line_travels(named_pulse ? "DTR" : "the reset sequence")) return;
  // A held line goes back to the state it had, the menu's d or r's last.
  SerialPort& serial = session_.serial_;
  perform_reset(serial, sequence, held_lines(serial),
                [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); });
  report(named_pulse ? "--- DTR pulsed: the board resets ---\n"
                     : "--- reset sequence sent: the board resets ---\n");
}

void TerminalMenu::toggle_dtr(char32_t) {
  if (!line_travels("DTR")) return;
  SerialPort& serial = session_.serial_;
  const bool active = !serial.dtr();
  serial.set_dtr(active);
  report(fmt::format("--- DTR {} ---\n", state_word(active)));
}

void TerminalMenu::toggle_rts(char32_t) {
  if (!line_travels("RTS")) return;
  SerialPort& serial = session_.serial_;
  const bool active = !serial.rts();
  serial.set_rts(active);
  report(fmt::format("--- RTS {} ---\n", state_word(active)));
}

// A BREAK held with Ctrl+B stays as it is: a timed one would end it.
void TerminalMenu::send_break(char32_t) {
  if (!line_travels("BREAK")) return;
  SerialPort& serial = session_.serial_;
  if (serial.break_condition()) {
    report(
        fmt::format("--- BREAK is active: nothing sent ({} ends it) ---\n", key_description(0x02)));
    return;
  }
  serial.set_break(true);
  std::this_thread::sleep_for(BREAK_LENGTH);
  serial.set_break(false);
  report(fmt::format("--- BREAK sent ({} ms) ---\n", BREAK_LENGTH.count()));
}

void TerminalMenu::show_settings() {
  SerialPort& serial = session_.serial_;
  const LineSettings& p = serial.settings();
  std::string text = fmt::format("\n--- Settings: {}  {},{},{},{}\n", serial.name(), p.baudrate,
                                 p.bytesize, p.parity, p.stopbits);
  text += fmt::format("--- RTS: {:8}  DTR: {:8}  BREAK: {:8}\n", state_word(serial.rts()),
                      state_word(serial.dtr()), state_word(serial.break_condition()));
  if (const auto lines = serial.modem_status()) {
    text += fmt::format("--- CTS: {:8}  DSR: {:8}  RI: {:8}  CD: {:8}\n", state_word(lines->cts),
                        state_word(lines->dsr), state_word(lines->ri), state_word(lines->cd));
  }
  text += fmt::format("--- software flow control: {}\n", state_word(p.xonxoff));
  text += fmt::format("--- hardware flow control: {}\n", state_word(p.rtscts));
  text += fmt::format("--- serial input encoding: {}\n", session_.input_encoding_);
  text += fmt::format("--- serial output encoding: {}\n", session_.output_encoding_);
  text += fmt::format("--- EOL: {}\n", eol_label(session_.eol_));
  text += fmt::format("--- filters: {}\n", fmt::format("{}", fmt::join(session_.filters_, " ")));
  text += stage_settings_text();
  report(text);
}

// The settings display's lines for the log, the time stamps, the hex
// display and (only when it is on) the reconnection.
std::string TerminalMenu::stage_settings_text() const {
  const auto log = session_.log_.load();
  std::string text = fmt::format("--- log file: {}\n", log ? log->path() : "none");
  text += fmt::format("--- timestamps: {}\n", session_.timestamps_ ? "active" : "inactive");
  text += fmt::format("--- hex display: {}\n", session_.hex_display_ ? "active" : "inactive");
  if (session_.port_lost_) text += "--- reconnect: active\n";
  return text;
}

}  // namespace qor
