// The menu: after the menu key, the next key is a command. Runs on "tx".
// Also the commands that ask for a line, and what the menu shows.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "terminal/serial_terminal.h"
#include "text/key_description.h"

namespace qor {

namespace {

std::string_view state_word(bool active) { return active ? "active" : "inactive"; }

struct PromptCancelled {};

}  // namespace

void SerialTerminal::handle_menu_key(char32_t key) {
  struct Command {
    std::u32string_view keys;
    void (SerialTerminal::*action)(char32_t);
  };
  // Tested in this order, after the menu and exit characters themselves.
  static constexpr std::array<Command, 16> COMMANDS{{
      {U"\x15", &SerialTerminal::upload_file},      // Ctrl+U
      {U"\x08hH?", &SerialTerminal::show_help},     // Ctrl+H, h, H, ?
      {U"\x02", &SerialTerminal::toggle_break},     // Ctrl+B
      {U"\x05", &SerialTerminal::toggle_echo},      // Ctrl+E
      {U"\x06", &SerialTerminal::edit_filters},     // Ctrl+F
      {U"\x0c", &SerialTerminal::next_eol},         // Ctrl+L
      {U"\x01", &SerialTerminal::change_encoding},  // Ctrl+A
      {U"\x09", &SerialTerminal::show_settings},    // Ctrl+I
      {U"pP", &SerialTerminal::pulse_dtr},
      {U"dD", &SerialTerminal::toggle_dtr},
      {U"rR", &SerialTerminal::toggle_rts},
      {U"kK", &SerialTerminal::send_break},
      {U"bB", &SerialTerminal::change_baudrate},
      {U"tT", &SerialTerminal::toggle_timestamps},
      {U"xX", &SerialTerminal::toggle_hex},
      {U"gG", &SerialTerminal::toggle_log},
  }};

  if (key == menu_character_ || key == exit_character_) {
    send_menu_character(key);
    return;
  }
  for (const Command& command : COMMANDS) {
    if (command.keys.find(key) != std::u32string_view::npos) {
      try {
        (this->*command.action)(key);
      } catch (const PromptCancelled&) {
        // The terminal ends; the command's prompt was left unanswered.
      }
      return;
    }
  }
  if (key == PORT_LOAN_KEY && port_loan_) return lend_port(key);
  report(fmt::format("--- unknown menu character {} --\n", key_description(key)));
}

void SerialTerminal::report(std::string_view text) { messages_ << text << std::flush; }

// The character itself goes out encoded but untransformed; its echo unchanged.
void SerialTerminal::send_menu_character(char32_t key) {
  const std::u32string typed(1, key);
  port_writer_->send(tx_encoder_->encode(typed));
  if (echo_) console_->write(typed);
}

void SerialTerminal::show_help(char32_t) { report(get_help_text()); }

void SerialTerminal::toggle_break(char32_t) {
  if (!line_travels("BREAK")) return;
  const bool active = !serial_.break_condition();
  serial_.set_break(active);
  report(fmt::format("--- BREAK {} ---\n", state_word(active)));
}

void SerialTerminal::toggle_echo(char32_t) {
  echo_ = !echo_;
  report(fmt::format("--- local echo {} ---\n", state_word(echo_)));
}

void SerialTerminal::next_eol(char32_t) {
  eol_ = next_eol_mode(eol_);
  report(fmt::format("--- EOL: {} ---\n", eol_label(eol_)));
  update_transformations();
}

void SerialTerminal::show_settings(char32_t) { dump_port_settings(); }

// The menu commands that ask the user for a line: send a file, edit the
// filters, set the encoding. Each line is read with the console normal, so
// the user sees and can edit what they type.

namespace {

constexpr std::size_t UPLOAD_BLOCK = 1024;

std::string join_names(const std::vector<std::string>& names) {
  return fmt::format("{}", fmt::join(names, " "));
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> split_names(std::string line) {
  for (char& c : line)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_ascii_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i])) ++i;
    if (i > start) names.push_back(line.substr(start, i - start));
  }
  return names;
}

// The quoted form of the name's bytes, each byte one code: u'nothing' gives
// 'nothing', a UTF-8 letter shows as its \x escapes.
std::string quoted_bytes(const std::string& name) {
  std::u32string codes;
  for (char byte : name) codes += static_cast<char32_t>(static_cast<unsigned char>(byte));
  return quoted_form(codes).substr(1);
}

std::string trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_ascii_space(text[begin])) ++begin;
  while (end > begin && is_ascii_space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Why the file cannot be sent from the menu, or nothing when it can.
std::optional<std::string> not_a_regular_file(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::generic_category().message(errno);
  if (!S_ISREG(status.st_mode)) return std::string("not a regular file");
  return std::nullopt;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The console turns normal before the prompt appears: making it normal drops
// input not yet read, which must not include an answer typed to the prompt.
// A prompt ends when the terminal ends (a port error while it waits): the
// command is then dropped (PromptCancelled, caught by handle_menu_key).
std::string SerialTerminal::prompt_line(std::string_view prompt) {
  ConsoleScope scope(*console_);
  report(prompt);
  for (;;) {
    try {
      return console_->read_line();
    } catch (const LineCancelled&) {
      if (ending_) throw PromptCancelled();
      // A wake-up meant for a wait for a key: go on waiting for the line.
    }
  }
}

// The console is normal only while the name is typed: during the send it is
// raw again, so that the exit key can stop it. Only regular files are sent
// (a FIFO without a writer would block the open for good).
void SerialTerminal::upload_file(char32_t) {
  std::string name = prompt_line("\n--- File to upload: ");
  while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
  if (name.empty()) return;

  const auto failed = [&](const std::string& reason) {
    report(fmt::format("--- ERROR opening file {}: {} ---\n", name, reason));
  };
  if (const auto refusal = not_a_regular_file(name)) return failed(*refusal);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
  if (!file) return failed(std::generic_category().message(errno));
  report(fmt::format("--- Sending file {} ---\n", name));
  sending_file_ = true;
  const bool sent = send_file(file.get(), name);
  sending_file_ = false;
  if (sent) report(fmt::format("\n--- File {} sent ---\n", name));
}

// Hands the file to the port writer a block at a time, two blocks ahead, and
// meanwhile reads keys: the exit key ends the terminal, others are ignored
// until the send is over. A dot for every block written. False when the send
// did not end with the whole file written.
bool SerialTerminal::send_file(std::FILE* file, const std::string& name) {
  const std::size_t done_before = port_writer_->completed();
  std::size_t given = 0, shown = 0;
  bool at_end = false;
  std::vector<std::uint8_t> block(UPLOAD_BLOCK);
  while (!ending_) {
    for (const std::size_t done = port_writer_->completed() - done_before; shown < done; ++shown)
      report(".");
    if (const auto failure = port_writer_->failure()) {
      report(fmt::format("--- ERROR opening file {}: {} ---\n", name, *failure));
      return false;
    }
    if (at_end && shown == given) return true;
    if (!at_end && port_writer_->pending() < 2) {
      const std::size_t n = std::fread(block.data(), 1, block.size(), file);
      if (n == 0) {
        if (std::ferror(file)) {
          report(fmt::format("--- ERROR opening file {}: {} ---\n", name,
                             std::generic_category().message(errno)));
          return false;
        }
        at_end = true;
        continue;
      }
      port_writer_->send(Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n)),
                         true);
      ++given;
      continue;
    }
    // Woken by a key, or by the port writer when a block is done.
    const std::optional<char32_t> key = console_->getkey();
    if (key && *key == exit_character_) stop();
  }
  return false;
}

void SerialTerminal::edit_filters(char32_t) {
  std::string listing = "\n--- Available Filters:\n";
  for (std::size_t i = 0; i < TRANSFORMATIONS.size(); ++i) {
    if (i > 0) listing += "\n";
    listing += "---   " + filter_line(TRANSFORMATIONS[i]);
  }
  report(listing);
  const std::vector<std::string> names = split_names(
      prompt_line(fmt::format("\n--- Enter new filter name(s) [{}]: ", join_names(filters_))));
  if (!names.empty()) {
    const auto unknown = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return find_transformation(name) == nullptr;
    });
    if (unknown != names.end()) {
      report(fmt::format("--- unknown filter: {}\n", quoted_bytes(*unknown)));
    } else {
      filters_ = names;
      update_transformations();
    }
  }
  report(fmt::format("--- filters: {}\n", join_names(filters_)));
}

void SerialTerminal::change_encoding(char32_t) {
  const std::string name =
      trim(prompt_line(fmt::format("\n--- Enter new encoding name [{}]: ", input_encoding_)));
  if (!name.empty()) {
    if (!is_known_encoding(name)) {
      report(fmt::format("--- invalid encoding name: {}\n", name));
    } else {
      set_rx_encoding(name);
      set_tx_encoding(name);
    }
  }
  report(fmt::format("--- serial input encoding: {}\n", input_encoding_));
  report(fmt::format("--- serial output encoding: {}\n", output_encoding_));
}

// What the menu shows: the help text and the settings display.

std::string SerialTerminal::get_help_text() const {
  const auto key = [](char32_t code) { return key_description(code); };
  const std::string exit = key(exit_character_), menu = key(menu_character_);
  std::string text = "\n";
  text += fmt::format("--- {} ({}) - terminal - help\n", port_layer_name(),
                      port_layer_version().value_or("unknown version"));
  text += "---\n";
  text += fmt::format("--- {:8} Exit program\n", exit);
  text += fmt::format("--- {:8} Menu escape key, followed by:\n", menu);
  text += "--- Menu keys:\n";
  text += fmt::format("---    {:7} Send the menu character itself to remote\n", menu);
  text += fmt::format("---    {:7} Send the exit character itself to remote\n", exit);
  text += fmt::format("---    {:7} Show info\n", key(0x09));
  text += fmt::format("---    {:7} Upload file (prompt will be shown)\n", key(0x15));
  if (port_loan_) text += fmt::format("---    {:7} {}\n", key(PORT_LOAN_KEY), port_loan_->help);
  text += fmt::format("---    {:7} encoding\n", key(0x01));
  text += fmt::format("---    {:7} edit filters\n", key(0x06));
  text += "---    b       baud rate (prompt will be shown)\n";
  text += "---    p       pulse DTR: reset the board\n";
  text += "---    k       BREAK for 250 ms\n";
  text += "---    g       log file: start (prompt will be shown) or stop\n";
  text += "--- Toggles:\n";
  text += fmt::format("---    {:7} BREAK\n", key(0x02));
  text += fmt::format("---    {:7} echo  {:7} EOL\n", key(0x05), key(0x0c));
  text += "---    d       DTR\n";
  text += "---    r       RTS\n";
  text += "---    t       timestamps\n";
  text += "---    x       hex display\n";
  text += "--- (the letters in either case)\n";
  text += "---\n";
  return text;
}

void SerialTerminal::dump_port_settings() {
  const LineSettings& p = serial_.settings();
  std::string text = fmt::format("\n--- Settings: {}  {},{},{},{}\n", serial_.name(), p.baudrate,
                                 p.bytesize, p.parity, p.stopbits);
  text += fmt::format("--- RTS: {:8}  DTR: {:8}  BREAK: {:8}\n", state_word(serial_.rts()),
                      state_word(serial_.dtr()), state_word(serial_.break_condition()));
  if (const auto lines = serial_.modem_status()) {
    text += fmt::format("--- CTS: {:8}  DSR: {:8}  RI: {:8}  CD: {:8}\n", state_word(lines->cts),
                        state_word(lines->dsr), state_word(lines->ri), state_word(lines->cd));
  }
  text += fmt::format("--- software flow control: {}\n", state_word(p.xonxoff));
  text += fmt::format("--- hardware flow control: {}\n", state_word(p.rtscts));
  text += fmt::format("--- serial input encoding: {}\n", input_encoding_);
  text += fmt::format("--- serial output encoding: {}\n", output_encoding_);
  text += fmt::format("--- EOL: {}\n", eol_label(eol_));
  text += fmt::format("--- filters: {}\n", fmt::format("{}", fmt::join(filters_, " ")));
  text += extras_settings_text();
  report(text);
}

}  // namespace qor
