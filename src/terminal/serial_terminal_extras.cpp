// What the "rx" thread does with received data besides showing it, and how it
// meets a failed port: the stages for the log file and the time stamps, the
// terminal's own lines, and the wait for a device that went away. Without
// --log, --timestamps and --reconnect these come down to the plain console
// write or the end of the terminal.
#include <fmt/format.h>

#include <memory>
#include <string>

#include "terminal/script_stage.h"
#include "terminal/serial_terminal.h"

namespace qor {

void SerialTerminal::set_log(std::unique_ptr<TerminalLog> log) {
  log_.store(std::shared_ptr<TerminalLog>(std::move(log)));
}

void SerialTerminal::set_port_lost_handler(PortLostHandler handler) {
  port_lost_ = std::move(handler);
}

void SerialTerminal::set_script(TerminalScript* script) {
  script_ = script;
  // Sends fell due, or the session is decided: "tx" wakes to see.
  if (script_) script_->on_changed([this] { console_->cancel(); });
}

// Fixed for the terminal's life: the display step feeds the same stages
// however the menu changes the display, and the menu's time stamps and log
// reach them through timestamps_ and log_. The script sees the board's
// text before any time stamp.
void SerialTerminal::build_stages() {
  stages_.add(std::make_unique<LineEndStage>());
  if (script_) stages_.add(std::make_unique<ScriptStage>(*script_));
  stages_.add(std::make_unique<StampStage>(timestamps_));
  stages_.add(std::make_unique<LogStage>(log_, messages_));
  stages_.add(std::make_unique<ScreenStage>(*console_, messages_));
}

void SerialTerminal::notice(std::string_view text) { stages_.notice(std::string(text)); }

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

// The settings display's lines for the log, the time stamps, the hex
// display and (only when it is on) the reconnection.
std::string SerialTerminal::extras_settings_text() const {
  const auto log = log_.load();
  std::string text = fmt::format("--- log file: {}\n", log ? log->path() : "none");
  text += fmt::format("--- timestamps: {}\n", timestamps_ ? "active" : "inactive");
  text += fmt::format("--- hex display: {}\n", hex_display_ ? "active" : "inactive");
  if (port_lost_) text += "--- reconnect: active\n";
  return text;
}

}  // namespace qor
