// The session's life: construction, its settings, start and join; the
// "tx" thread (keyboard to port, and the menu); how a failed port or writer
// ends it. "rx" is in serial_terminal_reader.cpp.
#include "terminal/serial_terminal.h"

#include <fmt/format.h>

#include <chrono>

#include "text/display_modes.h"

namespace qor {

using namespace std::chrono_literals;

SerialTerminal::SerialTerminal(SerialPort& serial, std::unique_ptr<ConsoleBase> console,
                               TerminalSettings settings, std::ostream& messages)
    : serial_(serial),
      console_(std::move(console)),
      messages_(messages),
      exit_character_(settings.exit_character),
      menu_character_(settings.menu_character),
      raw_(settings.raw),
      port_scheme_(std::move(settings.port_scheme)),
      reset_(std::move(settings.reset)),
      echo_(settings.echo),
      eol_(settings.eol),
      filters_(std::move(settings.filters)),
      timestamps_(settings.timestamps) {
  update_transformations();
  set_rx_encoding(settings.encoding);
  set_tx_encoding(settings.encoding);
  port_writer_ = std::make_unique<PortWriter>(serial_, [this] { port_writer_changed(); });
}

SerialTerminal::~SerialTerminal() {
  // A terminal that was started and never joined: end the threads here
  // rather than let std::thread terminate the program.
  if (transmitter_thread_.joinable() || receiver_thread_.joinable() ||
      (port_loan_ && port_loan_->started())) {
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
  publish_display();
}

void SerialTerminal::publish_display() {
  display_.store(hex_display_ ? find_display_mode("hex")->make(input_encoding_)
                              : make_display(raw_, input_encoding_));
}

void SerialTerminal::set_tx_encoding(const std::string& name) {
  output_encoding_ = name;
  tx_encoder_ = make_encoder(name);
}

void SerialTerminal::start() {
  // Raw before "tx" exists: once it runs, only "tx" switches the console (a
  // menu prompt makes it normal), and a later setup() here could undo that.
  console_->setup();
  build_stages();
  alive_ = true;
  start_reader();
  transmitter_thread_ = std::thread([this] { writer(); });
  if (port_loan_) port_loan_->start();
}

void SerialTerminal::join(bool transmit_only) {
  if (transmitter_thread_.joinable()) transmitter_thread_.join();
  end_port_loan();  // "loan" restarts the reader: it ends first
  if (transmit_only) return;
  if (!receiver_thread_.joinable()) return;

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

void SerialTerminal::set_port_loan(PortLoan::Terms terms, std::string notice) {
  port_loan_ = std::make_unique<PortLoan>(
      std::move(terms), std::move(notice),
      PortLoan::Session{
          .pause_reader = [this] { return pause_reader(); },
          .resume_reader = [this] { start_reader(); },
          .notice = [this](std::string_view text) { this->notice(text); },
          .report = [this](std::string_view text) { report(text); },
          .alive = [this] { return alive_.load(); },
      });
}

void SerialTerminal::report(std::string_view text) { messages_ << text << std::flush; }

// The "tx" thread: keyboard to port, and the menu.

void SerialTerminal::writer() {
  try {
    bool menu_active = false;
    while (alive_) {
      // The script's sends go out as they fall due, as they are: no
      // end-of-line translation, no encoding.
      if (script_ && !port_lent())
        for (Bytes& bytes : script_->take_sends())
          if (const auto block = port_writer_->send(bytes))
            script_blocks_.emplace_back(*block, bytes);
      if (script_done_) {
        if (!port_writer_->wait_until_idle(SCRIPT_SEND_GRACE)) note_unsent();
        stop();
        break;
      }
      const std::optional<char32_t> key = console_->getkey();
      if (!alive_) break;
      if (!key) continue;  // woken without a key
      if (port_lent()) {
        // The port is lent: keys would go to whoever has it; only the exit
        // key counts.
        menu_active = false;
        if (*key == exit_character_) {
          stop();
          break;
        }
        continue;
      }
      if (menu_active) {
        menu_.handle_key(*key);
        menu_active = false;
      } else if (*key == menu_character_) {
        menu_active = true;
      } else if (*key == exit_character_) {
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
  // A write still stuck in the port is cancelled: leaving never waits for
  // the line.
  port_writer_->stop();
}

void SerialTerminal::fail_port(std::string message) {
  {
    std::lock_guard hold(port_failure_mutex_);
    if (port_failure_.empty()) port_failure_ = std::move(message);
  }
  port_failed_ = true;
}

std::string SerialTerminal::port_failure() const {
  std::lock_guard hold(port_failure_mutex_);
  return port_failure_;
}

// The first of the script's sends that is not written yet, should the
// writer not have failed (a failure is the port's, told as such).
void SerialTerminal::note_unsent() {
  if (port_writer_->failure()) return;
  const std::size_t written = port_writer_->completed();
  for (const auto& [block, bytes] : script_blocks_) {
    if (block < written) continue;
    std::lock_guard hold(port_failure_mutex_);
    unsent_ = bytes;
    return;
  }
}

std::optional<Bytes> SerialTerminal::unsent() const {
  std::lock_guard hold(port_failure_mutex_);
  return unsent_;
}

// On "port-tx": a block went out, or writing failed.
void SerialTerminal::port_writer_changed() {
  if (sending_file_) {
    console_->cancel();  // the file send waits for keys and for its blocks
    return;
  }
  if (const auto failure = port_writer_->failure()) {
    fail_port(fmt::format("transmitter stopped: {}", *failure));
    stop();
    messages_ << fmt::format("\n--- transmitter stopped: {} ---\n", *failure) << std::flush;
    console_->cancel();
  }
}

// The key through the chain's tx, encoded, to the port; the echo through the
// chain's echo.
void SerialTerminal::send_key(char32_t key) {
  const auto chain = chain_.load();
  const std::u32string typed(1, key);
  const std::vector<std::uint8_t> bytes = tx_encoder_->encode(chain->tx(typed));
  if (!bytes.empty()) port_writer_->send(bytes);  // hexlify waits for the second digit
  if (echo_) console_->write(chain->echo(typed));
}

}  // namespace qor
