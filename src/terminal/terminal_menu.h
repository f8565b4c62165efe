// The terminal's menu: after the menu key, the next key is a command. The
// commands, their keys and their lines in the help are one table
// (terminal_menu.cpp); the commands that ask the user for a line are in
// terminal_menu_prompts.cpp.
//
// Threads: "tx" only (tests call it directly, the terminal not started).
// It changes the session's settings (serial_terminal.h) and writes its
// texts to the session's message stream; a prompt is read with the console
// normal and is dropped when the terminal ends meanwhile.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qor {

class SerialTerminal;

class TerminalMenu {
 public:
  explicit TerminalMenu(SerialTerminal& session) : session_(session) {}
  TerminalMenu(const TerminalMenu&) = delete;
  TerminalMenu& operator=(const TerminalMenu&) = delete;

  // The command for `key`; the menu and exit characters themselves are
  // sent; an unknown key is said so.
  void handle_key(char32_t key);
  // The help, made from the table of commands.
  std::string help_text() const;
  // The settings display (Ctrl+I).
  void show_settings();

 private:
  struct Command;
  static const Command COMMANDS[];
  // A prompt left unanswered as the terminal ends: the command is dropped.
  struct PromptCancelled {};

  // The commands (terminal_menu.cpp).
  void send_menu_character(char32_t key);
  void show_help(char32_t key);
  void show_info(char32_t key);
  void lend_port(char32_t key);
  void toggle_break(char32_t key);
  void toggle_echo(char32_t key);
  void next_eol(char32_t key);
  void pulse_dtr(char32_t key);
  void toggle_dtr(char32_t key);
  void toggle_rts(char32_t key);
  void send_break(char32_t key);
  void toggle_timestamps(char32_t key);
  void toggle_hex(char32_t key);
  // False, having said so, when the port's line control goes nowhere.
  bool line_travels(std::string_view what);
  std::string stage_settings_text() const;

  // The commands that ask for a line (terminal_menu_prompts.cpp).
  void upload_file(char32_t key);
  void edit_filters(char32_t key);
  void change_encoding(char32_t key);
  void change_baudrate(char32_t key);
  void toggle_log(char32_t key);
  bool send_file(std::FILE* file, const std::string& name);
  std::string prompt_line(std::string_view prompt);

  void report(std::string_view text);

  SerialTerminal& session_;
};

}  // namespace qor
