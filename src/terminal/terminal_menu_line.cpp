// The menu's commands for the line and the display: the reset pulse, DTR,
// RTS, a timed BREAK, the baud rate, the time stamps, the hex display and
// the log file. Run on "tx", as the rest of the menu; what "rx" uses is
// handed over whole (the flag of the time stamps, a new display, a new log).
#include <fmt/format.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "port/baud_rate.h"
#include "ports/port_scheme.h"
#include "terminal/serial_terminal.h"
#include "text/display_modes.h"
#include "text/key_description.h"

namespace qor {

namespace {

using namespace std::chrono_literals;

// Each step of the reset pulse, as long as the run's own (link/reset_pulse.h).
constexpr std::chrono::milliseconds DTR_PULSE_STEP = 300ms;
constexpr std::chrono::milliseconds BREAK_LENGTH = 250ms;

std::string_view state_word(bool active) { return active ? "active" : "inactive"; }
std::string_view on_off(bool on) { return on ? "on" : "off"; }

std::string without_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

std::string trimmed(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// On a port whose server keeps the line as it sets it (socket://), a line
// command would only pretend: it says so and does nothing.
bool SerialTerminal::line_travels(std::string_view what) {
  if (serial_.carries_line_control()) return true;
  const std::string& name = serial_.name();
  const std::optional<std::string_view> scheme = name_scheme(name);
  report(fmt::format("--- {} does not travel through {} ---\n", what,
                     scheme ? *scheme : std::string_view(name)));
  return false;
}

// Inactive, active, inactive: the board restarts. The keyboard waits the
// 0.9 s meanwhile.
void SerialTerminal::pulse_dtr(char32_t) {
  if (!line_travels("DTR")) return;
  serial_.set_dtr(false);
  std::this_thread::sleep_for(DTR_PULSE_STEP);
  serial_.set_dtr(true);
  std::this_thread::sleep_for(DTR_PULSE_STEP);
  serial_.set_dtr(false);
  std::this_thread::sleep_for(DTR_PULSE_STEP);
  report("--- DTR pulsed: the board resets ---\n");
}

void SerialTerminal::toggle_dtr(char32_t) {
  if (!line_travels("DTR")) return;
  const bool active = !serial_.dtr();
  serial_.set_dtr(active);
  report(fmt::format("--- DTR {} ---\n", state_word(active)));
}

void SerialTerminal::toggle_rts(char32_t) {
  if (!line_travels("RTS")) return;
  const bool active = !serial_.rts();
  serial_.set_rts(active);
  report(fmt::format("--- RTS {} ---\n", state_word(active)));
}

// A BREAK held with Ctrl+B stays as it is: a timed one would end it.
void SerialTerminal::send_break(char32_t) {
  if (!line_travels("BREAK")) return;
  if (serial_.break_condition()) {
    report(
        fmt::format("--- BREAK is active: nothing sent ({} ends it) ---\n", key_description(0x02)));
    return;
  }
  serial_.set_break(true);
  std::this_thread::sleep_for(BREAK_LENGTH);
  serial_.set_break(false);
  report(fmt::format("--- BREAK sent ({} ms) ---\n", BREAK_LENGTH.count()));
}

// An empty answer keeps the rate; a refused one too.
void SerialTerminal::change_baudrate(char32_t) {
  if (!line_travels("The baud rate")) return;
  const std::string answer = trimmed(
      prompt_line(fmt::format("\n--- Enter new baud rate [{}]: ", serial_.settings().baudrate)));
  if (!answer.empty()) {
    const std::optional<long> rate = baud_rate_digits(answer);
    if (!rate) {
      // Digits alone name a rate too large for a line; anything else no rate.
      const bool digits = answer.find_first_not_of("0123456789") == std::string::npos;
      report(fmt::format("--- baud rate {} refused: {} ---\n", answer,
                         digits && answer.find_first_not_of('0') != std::string::npos
                             ? "not a baud rate the line can take"
                             : "not a whole number above 0"));
      return;
    }
    try {
      serial_.set_baudrate(*rate);
    } catch (const PortError& error) {
      report(fmt::format("--- baud rate {} refused: {} ---\n", *rate, error.what()));
      return;
    }
  }
  report(fmt::format("--- baud rate: {} ---\n", serial_.settings().baudrate));
}

// "rx" reads the flag for every chunk.
void SerialTerminal::toggle_timestamps(char32_t) {
  timestamps_ = !timestamps_;
  report(fmt::format("--- timestamps {} ---\n", on_off(timestamps_)));
}

// Off gives back the mode the settings choose (the encoding's, or raw).
void SerialTerminal::toggle_hex(char32_t) {
  hex_display_ = !hex_display_;
  publish_display();
  report(fmt::format("--- hex display {} ---\n", on_off(hex_display_)));
}

// A log in use stops (the file closes once "rx" is done with its chunk);
// otherwise one starts, appended to as --log does. Only a regular file or a
// new one is opened: a FIFO without a reader would hold the open for good.
void SerialTerminal::toggle_log(char32_t) {
  if (const auto log = log_.load()) {
    log_.store(nullptr);
    report(fmt::format("--- log stopped: {} ---\n", log->path()));
    return;
  }
  const std::string name = without_line_end(prompt_line("\n--- Log file: "));
  if (name.empty()) return;
  const auto refused = [&](std::string_view reason) {
    report(fmt::format("--- cannot open log {}: {} ---\n", name, reason));
  };
  struct stat status {};
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    return refused("not a regular file");
  try {
    log_.store(std::make_shared<TerminalLog>(name));
  } catch (const LogError& error) {
    return refused(error.what());
  }
  report(fmt::format("--- logging to {} ---\n", name));
}

}  // namespace qor
