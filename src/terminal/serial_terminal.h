// The serial terminal entered after the operation with --terminal: what
// arrives on the line is decoded, passed through the display filters and
// written to the console; keys typed are translated for the end-of-line mode,
// encoded and sent; the menu key gives access to the settings.
//
// Threads and what they own:
// - the main thread makes the terminal, sets it up before start(), writes the
//   start and exit lines, joins and closes;
// - "rx" (reader) owns the reading side of the port and the decoder it is
//   using; it takes the chain and the published decoder afresh for every
//   chunk;
// - "tx" (writer) owns the keyboard, the menu, BREAK, the encoder and every
//   setting: echo_, eol_, filters_, the encoding
//   names. It builds a new chain or decoder whole and publishes it. Its
//   bytes for the port go through the port writer, whose own thread
//   "port-tx" owns the writing side of the port, so that a stuck write never
//   keeps the keyboard from being read.
// Shared: alive_, reader_alive_ and raw_ (atomic), chain_ and rx_decoder_
// (published whole, see published.h), the console (each write is one call)
// and the message stream (the menu writes from "tx"; "rx" only reports its
// own end there).
#pragma once

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "port/serial_port.h"
#include "terminal/console.h"
#include "terminal/encoding.h"
#include "terminal/port_writer.h"
#include "terminal/published.h"
#include "terminal/terminal_settings.h"
#include "terminal/transform_tables.h"

namespace qor {

class SerialTerminal {
 public:
  // `messages` receives the menu texts and reports (standard error); the
  // menu's input lines are read from the console. UnknownEncoding or
  // EncodingError when the settings' encoding cannot be used.
  SerialTerminal(SerialPort& serial, std::unique_ptr<ConsoleBase> console,
                 TerminalSettings settings, std::ostream& messages = std::cerr);
  ~SerialTerminal();
  SerialTerminal(const SerialTerminal&) = delete;
  SerialTerminal& operator=(const SerialTerminal&) = delete;

  char32_t exit_character() const { return exit_character_; }
  char32_t menu_character() const { return menu_character_; }

  // Makes the console raw, then starts "rx" and "tx".
  void start();
  // Tells both threads to end.
  void stop() {
    alive_ = false;
    ending_ = true;
  }
  // Waits for "tx"; unless transmit_only, then wakes the reader out of its
  // port read and waits for "rx" too.
  void join(bool transmit_only = false);
  void close() { serial_.close(); }
  // Waits (a few seconds at most) until the bytes of the keys handled so far
  // are written to the port; they go out on a thread of their own.
  bool wait_until_sent() { return port_writer_->wait_until_idle(std::chrono::seconds(5)); }
  // True when join() gave up on a reader stuck writing to a console that is
  // not being read; the object must then outlive the program.
  bool reader_stuck() const { return reader_stuck_; }

  // Store the name and make a new decoder (encoder). UnknownEncoding for a
  // name the lookup does not know, EncodingError when no codec can be made.
  void set_rx_encoding(const std::string& name);
  void set_tx_encoding(const std::string& name);

  // Rebuilds the chain from eol_ and filters_ and publishes it.
  void update_transformations();

  // The menu (terminal_menu.cpp); called on "tx".
  void handle_menu_key(char32_t key);
  std::string get_help_text() const;
  void dump_port_settings();

  bool echo() const { return echo_; }
  const std::string& eol() const { return eol_; }
  const std::vector<std::string>& filters() const { return filters_; }
  const std::string& input_encoding() const { return input_encoding_; }
  const std::string& output_encoding() const { return output_encoding_; }

 private:
  void reader();
  void writer();
  void _start_reader();
  void send_key(char32_t key);
  void _port_writer_changed();
  bool _send_file(std::FILE* file, const std::string& name);

  // Menu actions (terminal_menu.cpp, terminal_menu_prompts.cpp).
  void _send_menu_character(char32_t key);
  void _upload_file(char32_t key);
  void _show_help(char32_t key);
  void _toggle_break(char32_t key);
  void _toggle_echo(char32_t key);
  void _edit_filters(char32_t key);
  void _next_eol(char32_t key);
  void _change_encoding(char32_t key);
  void _show_settings(char32_t key);
  std::string _prompt_line(std::string_view prompt);
  void _report(std::string_view text);

  SerialPort& serial_;
  std::unique_ptr<ConsoleBase> console_;
  std::ostream& messages_;
  const char32_t exit_character_;
  const char32_t menu_character_;

  // "tx" only (and the main thread before start()).
  bool echo_;
  std::string eol_;
  std::vector<std::string> filters_;
  std::string input_encoding_ = "UTF-8";
  std::string output_encoding_ = "UTF-8";
  std::unique_ptr<Encoder> tx_encoder_;
  // Made by start(); written to from "tx" only (port_writer.h).
  std::unique_ptr<PortWriter> port_writer_;
  std::atomic<bool> sending_file_{false};

  // Shared.
  std::atomic<bool> alive_{false};
  std::atomic<bool> ending_{false};  // stop() was called
  std::atomic<bool> reader_alive_{false};
  std::atomic<bool> raw_{false};
  Published<const TransformChain> chain_;
  Published<Decoder> rx_decoder_;

  std::thread receiver_thread_;
  std::thread transmitter_thread_;
  std::mutex reader_end_mutex_;
  std::condition_variable reader_end_;
  bool reader_ended_ = false;
  bool reader_stuck_ = false;
};

}  // namespace qor
