// What the "rx" thread does with received data besides showing it, and how it
// meets a failed port: the log file, the time stamps and the wait for a
// device that went away. Without --log, --timestamps and --reconnect each of
// these comes down to the plain console write or the end of the terminal.
#include <algorithm>
#include <chrono>
#include <span>
#include <string>

#include <fmt/format.h>

#include "terminal/encoding_utf8.h"
#include "terminal/serial_terminal.h"

namespace qor {

void SerialTerminal::set_log(std::unique_ptr<TerminalLog> log) {
  log_path_ = log ? log->path() : std::string();
  log_ = std::move(log);
}

void SerialTerminal::set_port_lost_handler(PortLostHandler handler) {
  port_lost_ = std::move(handler);
}

// The log gets the bytes before the console does, so that a program ended
// by a signal in between has them in the log.
void SerialTerminal::log_received(std::span<const std::uint8_t> bytes) {
  if (!log_) return;
  try {
    log_->append(bytes);
  } catch (const LogError& error) {
    messages_ << fmt::format("\n--- log file stopped: {} ---\n", error.what()) << std::flush;
    log_.reset();
  }
}

void SerialTerminal::show_bytes(Bytes data) {
  if (stamper_) data = stamper_->stamp(std::move(data));
  log_received(data);
  if (!data.empty()) board_line_open_ = data.back() != '\n';
  console_->write_bytes(data);
}

void SerialTerminal::show_text(std::u32string text, const Bytes& received) {
  if (!text.empty()) board_line_open_ = text.back() != U'\n';
  if (!stamper_) {
    log_received(received);
    console_->write(text);
    return;
  }
  text = stamper_->stamp(std::move(text));
  if (log_) {
    Bytes line;
    append_utf8(line, text);
    log_received(line);
  }
  console_->write(text);
}

void SerialTerminal::notice(std::string_view text) {
  std::string line(text);
  const std::size_t start = std::min(line.find_first_not_of('\n'), line.size());
  if (stamper_) line.insert(start, time_stamp(std::chrono::system_clock::now()));
  if (start == 0 && board_line_open_) line.insert(0, "\n");
  board_line_open_ = false;
  if (stamper_) stamper_->start_new_line();
  log_received(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
  messages_ << line << std::flush;
}

// True when the terminal goes on: the port works again, or the user left
// while waiting for it.
bool SerialTerminal::survive_port_error(const PortError&) {
  if (!port_lost_) return false;
  notice(fmt::format("\n--- serial port {} lost, waiting for it ---\n", serial_.name()));
  // A port loan asked for meanwhile waits for the port too (port_loan.cpp).
  if (!port_lost_([this] { return alive_ && (reader_alive_ || port_lent_); })) return true;
  notice(fmt::format("--- serial port {} back ---\n", serial_.name()));
  return true;
}

// The settings display's lines for the log, the time stamps and the
// reconnection, each only when it is on.
std::string SerialTerminal::extras_settings_text() const {
  std::string text;
  if (!log_path_.empty()) text += fmt::format("--- log file: {}\n", log_path_);
  if (stamper_) text += "--- timestamps: active\n";
  if (port_lost_) text += "--- reconnect: active\n";
  return text;
}

}  // namespace qor
