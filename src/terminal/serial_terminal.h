// The serial terminal entered after the operation with --terminal: what
// arrives on the line goes through the display step (display.h: the bytes
// unchanged, decoded text through the display filters, or hex) and the
// stages after it (display_stages.h: time stamps, the log) to the console;
// keys typed are translated for the end-of-line mode, encoded and sent; the
// menu key gives access to the menu (terminal_menu.h).
//
// Its members: the session's life and "tx" (serial_terminal.cpp), and "rx"
// with what it does besides showing (serial_terminal_reader.cpp).
//
// Threads and what they own:
// - the calling thread (the main thread, cli/terminal_handoff.cpp) makes the
//   terminal, sets it up before start() (which puts the stages together),
//   writes the start and exit lines, joins and closes;
// - "rx" (reader) owns the reading side of the port, the display it is
//   using and the stages; it takes the chain and the published display
//   afresh for every chunk;
// - "tx" (writer) owns the keyboard, the menu, BREAK, DTR, RTS, the baud
//   rate, the encoder and every setting: echo_, eol_, filters_, the encoding
//   names, the hex display. It builds a new chain, display or log whole and
//   publishes it; it switches the time stamps with a flag. Its bytes for the port go
//   through the port writer, whose own thread "port-tx" owns the writing
//   side of the port, so that a stuck write never keeps the keyboard from
//   being read.
// "loan" (port_loan.h) uses the stages only while the reader is paused.
// Shared: alive_, reader_alive_, port_failed_ and timestamps_ (atomic),
// port_failure_ and unsent_ (under their mutex),
// chain_, display_ and log_ (published whole, see published.h), the console (each write is
// one call) and the message stream (the menu writes from "tx"; "rx" writes
// the terminal's own lines about the port and reports its own end there).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "port/serial_port.h"
#include "terminal/display_stages.h"
#include "terminal/port_loan.h"
#include "terminal/port_writer.h"
#include "terminal/published.h"
#include "terminal/terminal_log.h"
#include "terminal/terminal_menu.h"
#include "terminal/terminal_settings.h"
#include "text/display.h"
#include "text/encoding.h"
#include "text/terminal_script.h"
#include "text/transform_tables.h"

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
  // Tells both threads to end (and a port loan to give up).
  void stop() {
    alive_ = false;
    ending_ = true;
    end_port_loan_soon();
  }
  // Waits for "tx" and for a port loan to end (an abandoned one has its say
  // first); unless transmit_only, then wakes the reader out of its port read
  // and waits for "rx" too.
  void join(bool transmit_only = false);
  void close() { serial_.close(); }
  // Waits (a few seconds at most) until the bytes of the keys handled so far
  // are written to the port; they go out on a thread of their own.
  bool wait_until_sent() { return port_writer_->wait_until_idle(std::chrono::seconds(5)); }
  // True when join() gave up on a reader stuck writing to a console that is
  // not being read; the object must then outlive the program.
  bool reader_stuck() const { return reader_stuck_; }
  // True when the port failed and so ended the terminal (it went away, or
  // a read or write failed), rather than the user leaving it.
  bool port_failed() const { return port_failed_; }
  // What failed, as the terminal said it ("serial port error: ..."); the
  // first failure when both threads met one.
  std::string port_failure() const;

  // Store the name and make a new display (encoder) for it. UnknownEncoding
  // for a name the lookup does not know, EncodingError when no codec can be
  // made.
  void set_rx_encoding(const std::string& name);
  void set_tx_encoding(const std::string& name);

  // Rebuilds the chain from eol_ and filters_ and publishes it.
  void update_transformations();

  // The menu (terminal_menu.h); called on "tx".
  void handle_menu_key(char32_t key) { menu_.handle_key(key); }
  std::string get_help_text() const { return menu_.help_text(); }
  void dump_port_settings() { menu_.show_settings(); }

  // Lending the port (port_loan.h): the menu key Ctrl+R then asks for it,
  // with the terms' help as its line in the help. Before start(). `notice`,
  // when given, is the terminal's line said (as by notice()) each time once
  // the reader is paused, before the action runs.
  void set_port_loan(PortLoan::Terms terms, std::string notice = {});
  // From any thread: the action runs once more after any running one.
  void request_port_loan() {
    if (port_loan_) port_loan_->request();
  }
  // Before start(): what "rx" receives is also appended to `log` (the
  // bytes as they came, or with timestamps the stamped text).
  void set_log(std::unique_ptr<TerminalLog> log);
  // Before start(): called on "rx" when the port fails, with a test of
  // whether the terminal still runs; returns true when the port works again.
  // Without one, a port failure ends the terminal.
  using PortLostHandler = std::function<bool(const std::function<bool()>& running)>;
  void set_port_lost_handler(PortLostHandler handler);
  // Before start(): the board's text also goes to `script` (on "rx"), and
  // the sends it has due go to the port (on "tx") whenever it says so. The
  // script outlives the terminal.
  void set_script(TerminalScript* script);
  // From any thread: ends the terminal as the exit key does (the script
  // failed, or its time ran out).
  void end() {
    stop();
    console_->cancel();
  }
  // From any thread: the script has passed. "tx" sends what it still has due
  // (a --send after the last --expect), waits SCRIPT_SEND_GRACE at most for
  // it to be written, and ends the terminal.
  void end_after_sends() {
    script_done_ = true;
    console_->cancel();
  }
  static constexpr std::chrono::seconds SCRIPT_SEND_GRACE{5};
  // After join(): the first of the script's sends that was not written by
  // the end of that wait (the board did not take it); nothing when all were,
  // or when the port failed instead.
  std::optional<Bytes> unsent() const;

  bool echo() const { return echo_; }
  EolMode eol() const { return eol_; }
  const std::vector<std::string>& filters() const { return filters_; }
  const std::string& input_encoding() const { return input_encoding_; }
  const std::string& output_encoding() const { return output_encoding_; }

 private:
  // The menu changes the settings below on "tx", as the session's own code
  // there does.
  friend class TerminalMenu;

  void reader();
  void writer();
  void start_reader();
  void send_key(char32_t key);
  // The stages for the settings (serial_terminal_reader.cpp); by start().
  void build_stages();
  // A line of the terminal's own about the port ("--- serial port ... lost",
  // "--- re-uploading ..."), given with its line ends. It passes the same
  // stages as the board's output (display_stages.h): on the message stream,
  // with --timestamps stamped after its leading line ends, and with
  // --log appended to the log as shown, so that the log tells the board's
  // lines from the terminal's by their "--- ". It never runs on from a board
  // line in progress: a line end goes first then, and the rest of that board
  // line follows on a line of its own (stamped anew). Called on "rx", or on
  // "loan" while the reader is paused.
  void notice(std::string_view text);
  bool survive_port_error(const PortError& error);
  void fail_port(std::string message);
  void note_unsent();
  void port_writer_changed();
  void publish_display();
  // For the port loan: ends "rx" (false when the terminal ends first).
  bool pause_reader();
  bool port_lent() const { return port_loan_ && port_loan_->lent(); }
  void end_port_loan_soon() {
    if (port_loan_) port_loan_->end_soon();
  }
  void end_port_loan() {
    if (port_loan_) port_loan_->end();
  }
  // The text on the message stream, flushed.
  void report(std::string_view text);

  SerialPort& serial_;
  std::unique_ptr<ConsoleBase> console_;
  std::ostream& messages_;
  const char32_t exit_character_;
  const char32_t menu_character_;

  // "tx" only (and the main thread before start()).
  const bool raw_;
  // What line commands name when the port's line control goes nowhere.
  const std::string port_scheme_;
  const ResetSequence reset_;
  bool echo_;
  EolMode eol_;
  std::vector<std::string> filters_;
  std::string input_encoding_ = "UTF-8";
  std::string output_encoding_ = "UTF-8";
  std::unique_ptr<Encoder> tx_encoder_;
  // Made by start(); written to from "tx" only (port_writer.h).
  std::unique_ptr<PortWriter> port_writer_;
  std::atomic<bool> sending_file_{false};

  // "tx" only: the menu's hex display, over the mode the settings choose.
  bool hex_display_ = false;
  // Set before start(); then switched by the menu and read by their stages
  // for every chunk.
  std::atomic<bool> timestamps_;
  Published<TerminalLog> log_;
  PortLostHandler port_lost_;
  TerminalScript* script_ = nullptr;
  std::atomic<bool> script_done_{false};
  // "tx" only: the script's sends given to the port writer, with their
  // block numbers.
  std::vector<std::pair<std::size_t, Bytes>> script_blocks_;
  // Put together by start(); "rx" (and "loan" while the reader is paused).
  DisplayPipeline stages_;

  // Shared.
  std::atomic<bool> alive_{false};
  std::atomic<bool> ending_{false};  // stop() was called
  std::atomic<bool> port_failed_{false};
  mutable std::mutex port_failure_mutex_;
  std::string port_failure_;     // under port_failure_mutex_
  std::optional<Bytes> unsent_;  // likewise
  std::atomic<bool> reader_alive_{false};
  Published<const TransformChain> chain_;
  Published<Display> display_;

  std::thread receiver_thread_;
  std::thread transmitter_thread_;
  std::mutex reader_end_mutex_;
  std::condition_variable reader_end_;
  bool reader_ended_ = false;
  bool reader_stuck_ = false;

  // Set before start(); never changed after.
  std::unique_ptr<PortLoan> port_loan_;
  // "tx" (the main thread for tests' direct calls).
  TerminalMenu menu_{*this};
};

}  // namespace qor
