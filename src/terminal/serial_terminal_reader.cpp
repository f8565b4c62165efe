// The "rx" thread (port to console) and what it does with received data
// besides showing it, and how it meets a failed port: the stages for the
// log file and the time stamps, the terminal's own lines, the wait for a
// device that went away, and the pause for a port loan. Without --log,
// --timestamps and --reconnect these come down to the plain console write
// or the end of the terminal.
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "terminal/script_stage.h"
#include "terminal/serial_terminal.h"

namespace qor {

using namespace std::chrono_literals;

void SerialTerminal::start_reader() {
  reader_alive_ = true;
  reader_ended_ = false;
  receiver_thread_ = std::thread([this] { reader(); });
}

namespace {

// A read returns everything that is waiting, up to this much, so that a fast
// line costs one pass of the display step and one console write for many
// bytes.
constexpr std::size_t READ_CHUNK = 64 * 1024;

}  // namespace

void SerialTerminal::reader() {
  try {
    while (alive_ && reader_alive_) {
      Bytes data;
      try {
        data = serial_.read(READ_CHUNK);
      } catch (const PortError& error) {
        if (survive_port_error(error)) continue;
        throw;
      }
      if (data.empty()) continue;  // read timeout or a cancel: look at the flags again
      // Take the display and chain that are current for this chunk; "tx" may
      // publish new ones meanwhile.
      const auto display = display_.load();
      const auto chain = chain_.load();
      stages_.show(display->show(std::move(data), *chain));
    }
  } catch (const PortError& error) {
    // The device failed or went away: the whole terminal ends. The report
    // goes out before "tx" is woken, so that it comes before the exit line.
    messages_ << fmt::format("\n--- serial port error: {} ---\n", error.what()) << std::flush;
    fail_port(fmt::format("serial port error: {}", error.what()));
    stop();
    console_->cancel();
  } catch (const std::exception& error) {
    // The console cannot be written: the reader ends, the keyboard goes on.
    messages_ << fmt::format("\n--- receiver stopped: {} ---\n", error.what()) << std::flush;
  }
  std::lock_guard lock(reader_end_mutex_);
  reader_ended_ = true;
  reader_end_.notify_all();
}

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
  // A port loan asked for meanwhile waits for the port too (port_loan.h).
  if (!port_lost_([this] { return alive_ && (reader_alive_ || port_lent()); })) return true;
  notice(fmt::format("--- serial port {} back ---\n", serial_.name()));
  return true;
}

// The reader ends at its next look at the flags; a cancel wakes it out of
// its read. The cancel is repeated until it is seen to end (one that comes
// before the read starts is kept for that read), and a cancel left over
// afterwards is taken with an empty read, so that the borrower's first read
// waits as usual. A reader that is waiting for a lost port to come back
// (--reconnect) goes on waiting while a loan is wanted, and ends once the
// port is back: the borrower gets the port the terminal has now. False when
// the terminal ends first.
bool SerialTerminal::pause_reader() {
  if (!receiver_thread_.joinable()) return alive_;
  reader_alive_ = false;
  std::unique_lock lock(reader_end_mutex_);
  while (!reader_ended_) {
    // The reader's own end comes with join(), which gives up on a reader
    // stuck in a console write.
    if (!alive_) return false;
    serial_.cancel_read();
    // While the port is away the reader waits for it, not in a read.
    reader_end_.wait_for(lock, serial_.is_open() ? 2ms : 20ms);
  }
  lock.unlock();
  receiver_thread_.join();
  if (!alive_) return false;
  serial_.read(0);
  return true;
}

}  // namespace qor
