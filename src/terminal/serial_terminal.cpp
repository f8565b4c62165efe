#include "terminal/serial_terminal.h"

#include <chrono>

#include "terminal/console_line.h"

namespace qor {

using namespace std::chrono_literals;

SerialTerminal::SerialTerminal(SerialPort& serial, std::unique_ptr<ConsoleBase> console, bool echo,
                               std::string eol, std::vector<std::string> filters,
                               std::ostream& messages, LineReader read_line)
    : serial_(serial),
      console_(std::move(console)),
      messages_(messages),
      read_line_(read_line ? std::move(read_line) : LineReader(read_console_line)),
      echo_(echo),
      eol_(std::move(eol)),
      filters_(std::move(filters)) {
  update_transformations();
  set_rx_encoding(input_encoding_);
  set_tx_encoding(output_encoding_);
}

SerialTerminal::~SerialTerminal() {
  // A terminal that was started and never joined: end the threads here
  // rather than let std::thread terminate the program.
  if (transmitter_thread_.joinable() || receiver_thread_.joinable()) {
    stop();
    console_->cancel();
    join();
  }
}

void SerialTerminal::update_transformations() {
  chain_.store(build_chain(eol_, filters_, messages_));
}

void SerialTerminal::set_rx_encoding(const std::string& name) {
  input_encoding_ = name;
  rx_decoder_.store(make_decoder(name));
}

void SerialTerminal::set_tx_encoding(const std::string& name) {
  output_encoding_ = name;
  tx_encoder_ = make_encoder(name);
}

void SerialTerminal::_start_reader() {
  reader_alive_ = true;
  reader_ended_ = false;
  receiver_thread_ = std::thread([this] { reader(); });
}

void SerialTerminal::start() {
  // Raw before "tx" exists: once it runs, only "tx" switches the console (a
  // menu prompt makes it normal), and a later setup() here could undo that.
  console_->setup();
  alive_ = true;
  _start_reader();
  transmitter_thread_ = std::thread([this] { writer(); });
}

void SerialTerminal::join(bool transmit_only) {
  if (transmitter_thread_.joinable()) transmitter_thread_.join();
  if (transmit_only || !receiver_thread_.joinable()) return;

  // The reader may be waiting up to the read timeout for the port: wake it.
  // A cancel that comes just before the reader enters its read could be
  // missed, so it is repeated until the reader is seen to end.
  reader_alive_ = false;
  std::unique_lock lock(reader_end_mutex_);
  const auto give_up = std::chrono::steady_clock::now() + 500ms;
  while (!reader_ended_) {
    serial_.cancel_read();
    if (std::chrono::steady_clock::now() > give_up) {
      // Still writing to a console that nobody reads (output stopped with
      // Ctrl+S, a window that went away): leaving must not wait for it.
      reader_stuck_ = true;
      receiver_thread_.detach();
      return;
    }
    reader_end_.wait_for(lock, 2ms);
  }
  lock.unlock();
  receiver_thread_.join();
}

}  // namespace qor
