#include "run/board_steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "base/run_error.h"
#include "link/board_reset.h"
#include "link/device_commands.h"
#include "link/identify.h"
#include "link/qor_serial.h"
#include "link/reply_ending.h"
#include "port/line_frame.h"
#include "port/port_open_error.h"
#include "ports/open_port.h"
#include "ports/port_scheme.h"
#include "run/operations.h"
#include "upload/write_timeout.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

// The shortest open after a --wait (see open_run_port()).
constexpr std::chrono::milliseconds LAST_TRY{500};

bool tells_reset_steps(const Options& options) {
  return options.verbose > 0 && options.reset_given;
}

// The line settings the bootloader expects.
LineSettings bootloader_line_settings(const Options& options) {
  LineSettings settings;
  settings.baudrate = options.baudrate;
  settings.bytesize = 8;
  settings.parity = 'N';
  settings.stopbits = 1;
  settings.rtscts = options.rtscts;
  settings.xonxoff = false;
  settings.dtr = options.dtr;
  settings.rts = options.rts;
  settings.read_timeout = 800ms;
  settings.write_timeout = upload_write_timeout(settings);
  return settings;
}

// The run's reset sequence (by default DTR inactive, active, inactive
// again, 0.3 s each): the board restarts into its bootloader. Not on a port
// whose server keeps the line (socket://): the sequence would go nowhere, as
// -v has said once on opening it. -v tells each step of a sequence given
// with --reset.
void reset_before_steps(SerialPort& port, const Options& options, Output& out, Env& env) {
  if (!port.carries_line_control()) return;
  if (options.verbose > 0) out.line("Resetting the device");
  reset_board(port, options.reset, env, tells_reset_steps(options) ? &out : nullptr);
  if (options.verbose > 0) out.line("Device has been reset");
}

// The reply gap the port's road allows: at least what a network port adds.
std::chrono::milliseconds reply_gap_for_port(const SerialPort& port, const Options& options) {
  return std::max(options.reply_gap, port_scheme(port.name()).shortest_reply_gap);
}

ReplyPolicy reply_policy(const SerialPort& port, const Options& options) {
  return ReplyPolicy{.fast = options.fast, .gap = reply_gap_for_port(port, options)};
}

}  // namespace

std::unique_ptr<SerialPort> open_run_port(const PortName& device, const Options& options,
                                          Output& out, Env& env,
                                          std::optional<Env::Clock::time_point> wait_end) {
  if (options.verbose > 0)
    out.line(fmt::format("Opening serial port {}, with baudrate - {}, rtscts - {} ", device.text,
                         options.baudrate, options.rtscts ? "True" : "False"));
  std::unique_ptr<SerialPort> port;
  try {
    LineSettings settings = bootloader_line_settings(options);
    // After --wait, the open too ends with the wait: a port on another
    // machine gets what is left of it, and at least a last short try.
    if (wait_end)
      settings.open_timeout = std::max(
          LAST_TRY, std::chrono::ceil<std::chrono::milliseconds>(*wait_end - env.now()));
    port = qor::open_port(device, settings, env);
  } catch (const PortOpenError& error) {
    // A port server that refused a setting or never answered says which.
    throw RunError(error.line(options.verbose > 0), FailureKind::port, MessageStream::error);
  } catch (const PortError& error) {
    // The system's reason (busy, missing, no permission, settings the
    // device refuses) on a line of its own, with -v.
    std::string message = fmt::format("Could not open serial port {}", device.text);
    if (options.verbose > 0) message += fmt::format("\n{}", error.what());
    throw RunError(message, FailureKind::port, MessageStream::error);
  }
  if (options.verbose > 0) {
    out.line(fmt::format("Serial {} port opened", device.text));
    if (const auto note = device.scheme->note) out.line(note(device.text));
  }
  return port;
}

// The link never ends a reply after less silence than a network port's
// road allows, nor than three bytes take on the line; with -v, a reply gap
// raised for either is told once.
void report_raised_reply_gap(const SerialPort& port, const Options& options, Output& out) {
  if (!options.fast || options.verbose == 0) return;
  const auto for_port = reply_gap_for_port(port, options);
  if (for_port != options.reply_gap)
    out.line(fmt::format("Reply gap raised from {} ms to {} ms for the network on the way",
                         options.reply_gap.count(), for_port.count()));
  const auto gap = reply_gap_for_line(for_port, port.settings());
  if (gap == for_port) return;
  const std::chrono::duration<double, std::milli> bytes_time =
      line_time(port.settings(), REPLY_GAP_BYTES);
  out.line(fmt::format("Reply gap raised from {} ms to {} ms: {} bytes take {:.1f} ms at {} baud",
                       for_port.count(), gap.count(), REPLY_GAP_BYTES, bytes_time.count(),
                       port.settings().baudrate));
}

// The run's steps on the open port, from the reset pulse to the operation.
// The re-upload in the terminal (--watch) runs them again; `load` gives the
// program at its place in the sequence.
void board_steps(SerialPort& port, const Options& options,
                 const std::optional<WireAddress>& address, const std::function<Bytes()>& load,
                 ReplacingFile* output, Output& out, Env& env,
                 std::optional<BoardInfo>* identified) {
  if (resets_board(options)) reset_before_steps(port, options, out, env);

  // The link for every device operation; --fast ends replies as soon as they
  // are complete.
  QORSerial link(port, options.verbose, out, env, reply_policy(port, options));
  link.set_strict(options.strict);
  link.set_retries(options.retries, resets_board(options) && port.carries_line_control());
  link.set_reset(options.reset, tells_reset_steps(options));

  // Synchronisation with a board reset by hand.
  if (options.sync && *options.sync != 0) sync_device(link, *options.sync, env);

  // The program file is loaded and tested in every mode; in mode write its
  // records are checked too, so a broken file is refused before anything is
  // sent.
  const Bytes program = load();
  const OperationRun operation{link, options, address, program, output, env};

  // Raw tokens go out before the identification.
  perform_operation(OperationStage::before_identification, operation);

  // Every run identifies the board.
  std::optional<BoardInfo> info = identify_board(link);
  if (identified) *identified = info;

  // The operation of the mode.
  perform_operation(OperationStage::after_identification, operation);
}

}  // namespace qor
