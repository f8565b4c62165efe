// One run of the uploader, top to bottom. Each step calls into the folder
// that owns it; an error that ends the run raises RunError, which
// run_uploader() prints and turns into the exit status.
#include "cli/run.h"

#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "cli/address.h"
#include "cli/named_port.h"
#include "cli/operation_arguments.h"
#include "cli/options.h"
#include "cli/port_listing.h"
#include "cli/port_select.h"
#include "cli/terminal_handoff.h"
#include "link/device_commands.h"
#include "link/identify.h"
#include "link/output.h"
#include "link/port_loss.h"
#include "link/qor_serial.h"
#include "link/reads.h"
#include "link/run_error.h"
#include "port/serial_port.h"
#include "upload/flash_upload.h"
#include "upload/memory_upload.h"
#include "upload/program_file.h"
#include "upload/write_timeout.h"

namespace qor {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view BANNER = "#=#=#=#=#=#=# QOR Uploader #=#=#=#=#=#=#=#=#=#=#";
constexpr auto RESET_STEP = 300ms;

// The line settings the bootloader expects.
LineSettings bootloader_line_settings(const Options& options) {
  LineSettings settings;
  settings.baudrate = options.baudrate;
  settings.bytesize = 8;
  settings.parity = 'N';
  settings.stopbits = 1;
  settings.rtscts = true;
  settings.xonxoff = false;
  settings.read_timeout = 800ms;
  settings.write_timeout = upload_write_timeout(settings);
  return settings;
}

std::unique_ptr<SerialPort> open_port(const std::string& device, const Options& options,
                                      Output& out, Env& env) {
  auto port = env.make_port(device, bootloader_line_settings(options));
  if (options.verbose > 0)
    out.line(fmt::format("Opening serial port {}, with baudrate - {}, rtscts - True ", device,
                         options.baudrate));
  try {
    port->open();
  } catch (const PortError& error) {
    // The system's reason (busy, missing, no permission, settings the
    // device refuses) on a line of its own, with -v.
    std::string message = fmt::format("Could not open serial port {}", device);
    if (options.verbose > 0) message += fmt::format("\n{}", error.what());
    throw RunError(message, 1, MessageStream::error);
  }
  if (options.verbose > 0) out.line(fmt::format("Serial {} port opened", device));
  return port;
}

// DTR inactive, active, inactive again, 0.3 s each: the board restarts into
// its bootloader.
void reset_board(SerialPort& port, const Options& options, Output& out, Env& env) {
  if (options.verbose > 0) out.line("Resetting the device");
  port.set_dtr(false);
  env.sleep_for(RESET_STEP);
  port.set_dtr(true);
  env.sleep_for(RESET_STEP);
  port.set_dtr(false);
  env.sleep_for(RESET_STEP);
  if (options.verbose > 0) out.line("Device has been reset");
}

ProgramUse program_use(const Options& options) {
  if (options.mode != "write") return ProgramUse::any;
  return options.flash ? ProgramUse::flash_write : ProgramUse::memory_write;
}

void perform_operation(QORSerial& link, const Options& options,
                       const std::optional<WireAddress>& address, const Bytes& program, Env& env) {
  const std::string& mode = options.mode;
  if (mode == "clear") {
    clear_flash(link);
  } else if (mode == "check") {
    check_flash(link, address, options.length);
  } else if (mode == "execute") {
    execute_code(link, options.flash, options.address, address);
  } else if (mode == "read") {
    if (options.flash)
      read_flash(link, options.length);
    else
      read_memory(link, address, options.length);
  } else if (mode == "write") {
    if (!options.filename)
      end_run("Error: you must provide the path for the .bin file if you want to write data to "
              "board");
    if (options.flash)
      flash_upload(link, *options.filename, program, options.execute, env);
    else
      memory_upload(link, *options.filename, program, options.execute, env);
  }
  // "raw" sent its tokens before identification; any other mode text does nothing.
}

void use_port(SerialPort& port, const Options& options,
              const std::optional<WireAddress>& address, const std::optional<Bytes>& converted,
              Output& out, Env& env);

void run(std::span<const std::string> args, Output& out, Env& env) {
  // The banner comes before everything, the help and usage errors included.
  out.line(BANNER);

  // The command line.
  Options options = parse_command_line(args, out.stream());
  check_options(options, env.err());
  check_terminal_options(options);
  if (options.list) {
    list_serial_ports(out);
    return;
  }
  if (auto error = operation_argument_error(options)) end_run(*error);

  // A program in another format is converted now, before a port is chosen or
  // opened, so a fault in it leaves the line untouched; it is loaded below.
  std::optional<Bytes> converted;
  if (options.filename) converted = convert_program(*options.filename);

  // Port choice when none was named; the prompt goes to standard error when
  // the user sits at a terminal.
  const bool at_terminal =
      env.is_terminal(StdStream::input) && env.is_terminal(StdStream::output);
  std::string device = options.device ? *options.device
                                       : choose_port(serial_ports(), out, env.in(),
                                                     at_terminal ? &env.err() : nullptr);

  // The address is checked in every run where it is given.
  std::optional<WireAddress> address;
  if (options.address) {
    address = convert_address(*options.address);
    if (!address)
      end_run("Error: Invalid value. The address must be 6 hexadecimal characters in the form "
              "BBAAAA");
  }

  // A usb: name becomes its port's path; --wait waits for the port.
  device = named_port(device, options.wait);

  // The port, and the reset pulse.
  auto port = open_port(device, options, out, env);
  try {
    use_port(*port, options, address, converted, out, env);
  } catch (const PortError& error) {
    // A port fault outside the link's exchanges (the reset pulse, closing):
    // one line naming the port.
    if (ends_run(error)) throw RunError(port_loss_message(device, error));
    throw;
  }
}

// Everything done with the open port, from the reset pulse to the terminal.
void use_port(SerialPort& port, const Options& options,
              const std::optional<WireAddress>& address, const std::optional<Bytes>& converted,
              Output& out, Env& env) {
  if (!options.no_reset) reset_board(port, options, out, env);

  // The link for every device operation.
  QORSerial link(port, options.verbose, out);

  // Synchronisation with a board reset by hand.
  if (options.sync && *options.sync != 0) sync_device(link, *options.sync, env);

  // The program file is loaded and tested in every mode; in mode write its
  // records are checked too, so a broken file is refused before anything is
  // sent.
  Bytes program;
  if (options.filename)
    program = load_program(*options.filename, program_use(options), converted);

  // Raw tokens go out before the identification.
  if (options.mode == "raw") send_raw(link, options.hex_string);

  // Every run identifies the board.
  identify_board(link);

  // The operation of the mode.
  perform_operation(link, options, address, program, env);

  // The terminal, on the same port.
  if (options.terminal) {
    out.drop_pending();
    run_terminal(port, options, env);
  }

  port.close();
}

}  // namespace

int run_uploader(std::span<const std::string> args, Env& env) {
  Output out(env.out());
  int status = 0;
  try {
    run(args, out, env);
  } catch (const RunError& error) {
    print_run_error(error, out, env.err());
    status = error.status();
  } catch (const std::exception& error) {
    // A failure nothing on the way expected (a console that cannot be
    // switched, memory running out): one line, never an abort.
    out.finish();
    env.err() << fmt::format("Error: {}\n", error.what()) << std::flush;
    status = 1;
  } catch (...) {
    out.finish();
    env.err() << "Error: unknown failure\n" << std::flush;
    status = 1;
  }
  out.finish();
  // Output that could not be written (a full disk, a closed pipe) is lost:
  // say so rather than end as if the dump had been saved.
  env.out().flush();
  if (!env.out()) {
    env.err() << "Error: writing to standard output failed\n";
    if (status == 0) status = 1;
  }
  env.err().flush();
  return status;
}

}  // namespace qor
