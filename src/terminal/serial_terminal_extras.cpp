// What the "rx" thread does with received data besides showing it, and how it
// meets a failed port: the log file, the time stamps and the wait for a
// device that went away. Without --log, --timestamps and --reconnect each of
// these comes down to the plain console write or the end of the terminal.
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
  console_->write_bytes(data);
}

void SerialTerminal::show_text(std::u32string text, const Bytes& received) {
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

// True when the terminal goes on: the port works again, or the user left
// while waiting for it.
bool SerialTerminal::survive_port_error(const PortError&) {
  if (!port_lost_) return false;
  messages_ << fmt::format("\n--- serial port {} lost, waiting for it ---\n", serial_.name())
            << std::flush;
  // A port loan asked for meanwhile waits for the port too (port_loan.cpp).
  if (!port_lost_([this] { return alive_ && (reader_alive_ || port_lent_); })) return true;
  messages_ << fmt::format("--- serial port {} back ---\n", serial_.name()) << std::flush;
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
