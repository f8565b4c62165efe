// One run of the uploader, top to bottom. Each step calls into the folder
// that owns it; an error that ends the run prints its message and throws
// RunExit, which run_uploader() turns into the exit status.
#include "cli/run.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "cli/address.h"
#include "cli/named_port.h"
#include "cli/operation_arguments.h"
#include "cli/options.h"
#include "cli/port_listing.h"
#include "cli/port_select.h"
#include "link/device_commands.h"
#include "link/identify.h"
#include "link/output.h"
#include "link/qor_serial.h"
#include "link/reads.h"
#include "link/run_exit.h"
#include "port/serial_port.h"
#include "terminal/serial_terminal.h"
#include "upload/flash_upload.h"
#include "upload/memory_upload.h"
#include "upload/program_file.h"
#include "upload/upload_env.h"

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
  settings.inter_byte_timeout = 500ms;
  return settings;
}

std::unique_ptr<SerialPort> open_port(const std::string& device, const Options& options,
                                      Output& out) {
  auto port = make_serial_port(device, bootloader_line_settings(options));
  if (options.verbose > 0)
    out.line(fmt::format("Opening serial port {}, with baudrate - {}, rtscts - True ", device,
                         options.baudrate));
  try {
    port->open();
  } catch (const PortError&) {
    out.stream().flush();
    std::cerr << fmt::format("Could not open serial port {}\n", device) << std::flush;
    throw RunExit{1};
  }
  if (options.verbose > 0) out.line(fmt::format("Serial {} port opened", device));
  return port;
}

// DTR inactive, active, inactive again, 0.3 s each: the board restarts into
// its bootloader.
void reset_board(SerialPort& port, const Options& options, Output& out) {
  if (options.verbose > 0) out.line("Resetting the device");
  port.set_dtr(false);
  std::this_thread::sleep_for(RESET_STEP);
  port.set_dtr(true);
  std::this_thread::sleep_for(RESET_STEP);
  port.set_dtr(false);
  std::this_thread::sleep_for(RESET_STEP);
  if (options.verbose > 0) out.line("Device has been reset");
}

void perform_operation(QORSerial& link, const Options& options,
                       const std::optional<WireAddress>& address, const Bytes& program) {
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
      end_run(link.out(),
              "Error: you must provide the path for the .bin file if you want to write data to board");
    const UploadEnv env = console_upload_env(options.verbose);
    if (options.flash)
      flash_upload(link, *options.filename, program, options.execute, env);
    else
      memory_upload(link, *options.filename, program, options.execute, env);
  }
  // "raw" sent its tokens before identification; any other mode text does nothing.
}

int run(std::span<const std::string> args, Output& out) {
  // 1. The banner comes before everything, the help and usage errors included.
  out.line(BANNER);

  // 2-3. The command line.
  Options options = parse_command_line(args, out.stream(), std::cerr);
  check_options(options, std::cerr);
  check_terminal_options(options, std::cerr);
  if (options.list) {
    list_serial_ports(out);
    return 0;
  }
  if (auto error = operation_argument_error(options)) {
    out.line(*error);
    return 1;
  }

  // A program in another format is converted now, before a port is chosen or
  // opened, so a fault in it leaves the line untouched; it is loaded at step 10.
  std::optional<Bytes> converted;
  if (options.filename) converted = convert_program(*options.filename, out);

  // 4. Port choice when none was named.
  std::string device = options.device ? *options.device : choose_port(serial_ports(), out, std::cin);

  // 5. The address is checked in every run where it is given.
  std::optional<WireAddress> address;
  if (options.address) {
    address = convert_address(*options.address);
    if (!address) {
      out.line(
          "Error: Invalid value. The address must be 6 hexadecimal characters in the form BBAAAA");
      return 1;
    }
  }

  // A usb: name becomes its port's path; --wait waits for the port.
  device = named_port(device, options.wait, out);

  // 6-7. The port, and the reset pulse.
  auto port = open_port(device, options, out);
  if (!options.no_reset) reset_board(*port, options, out);

  // 8. The link for every device operation.
  QORSerial link(*port, options.verbose, out);

  // 9. Synchronisation with a board reset by hand.
  if (options.sync && *options.sync != 0) sync_device(link, *options.sync);

  // 10. The program file is loaded and tested in every mode; in mode write
  // its records are checked too, so a broken file is refused before anything
  // is sent.
  Bytes program;
  if (options.filename)
    program = load_program(*options.filename, program_use(options.mode, options.flash), out,
                           converted);

  // 11. Raw tokens go out before the identification.
  if (options.mode == "raw") send_raw(link, options.hex_string);

  // 12. Every run identifies the board.
  identify_board(link);

  // 13. The operation of the mode.
  perform_operation(link, options, address, program);

  // 14. The terminal, on the same port.
  if (options.terminal) {
    out.drop_pending();
    run_terminal(*port, options);
  }

  // 15.
  port->close();
  return 0;
}

}  // namespace

int run_uploader(std::span<const std::string> args) {
  Output out(std::cout);
  int status;
  try {
    status = run(args, out);
  } catch (const RunExit& exit) {
    status = exit.status;
  }
  out.finish();
  std::cerr.flush();
  return status;
}

}  // namespace qor
