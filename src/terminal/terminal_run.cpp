// The hand-off from the run sequence to the terminal, and the check of the
// terminal settings made right after the command line.
#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "link/run_exit.h"
#include "terminal/key_description.h"
#include "terminal/serial_terminal.h"

namespace qor {

void check_terminal_options(const Options& options, std::ostream& err) {
  if (!options.terminal) return;
  for (const std::string& name : options.filter) {
    if (find_transformation(name) == nullptr) {
      err << fmt::format("Error: unknown filter: {} (-f help lists the filters)\n", name)
          << std::flush;
      throw RunExit{1};
    }
  }
  const std::string& encoding = options.serial_port_encoding;
  try {
    make_decoder(encoding);
    make_encoder(encoding);
  } catch (const UnknownEncoding&) {
    err << fmt::format("Error: unknown encoding: {}\n", encoding) << std::flush;
    throw RunExit{1};
  } catch (const EncodingError& error) {
    err << fmt::format("Error: encoding {} cannot be used: {}\n", encoding, error.what())
        << std::flush;
    throw RunExit{1};
  }
}

void run_terminal(SerialPort& port, const Options& options) {
  std::unique_ptr<ConsoleBase> console;
  try {
    console = make_console();
  } catch (const NotATerminal& error) {
    std::cerr << error.what() << '\n' << std::flush;
    throw RunExit{1};
  }
  std::string eol = options.eol;
  std::transform(eol.begin(), eol.end(), eol.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  auto terminal = std::make_unique<SerialTerminal>(port, std::move(console), options.echo, eol,
                                                   options.filter);
  terminal->exit_character = static_cast<char32_t>(options.exit_char);
  terminal->menu_character = static_cast<char32_t>(options.menu_char);
  terminal->set_raw(options.raw);
  terminal->set_rx_encoding(options.serial_port_encoding);
  terminal->set_tx_encoding(options.serial_port_encoding);

  if (!options.quiet) {
    const LineSettings& p = port.settings();
    std::cerr << fmt::format("--- Terminal on {}  {},{},{},{} ---\n", port.name(), p.baudrate,
                             p.bytesize, p.parity, p.stopbits)
              << fmt::format("--- Quit: {} | Menu: {} | Help: {} followed by {} ---\n",
                             key_description(terminal->exit_character),
                             key_description(terminal->menu_character),
                             key_description(terminal->menu_character), key_description(8))
              << std::flush;
  }
  std::cout.flush();  // what the uploader printed comes before the line's text

  terminal->start();
  terminal->join(true);
  if (!options.quiet) std::cerr << "\n--- exit ---\n" << std::flush;
  terminal->join();
  terminal->close();
  if (terminal->reader_stuck()) {
    // Its reader still blocks in a console write and uses the object; the
    // process ends shortly, so the object is kept until then.
    [[maybe_unused]] static SerialTerminal* kept = nullptr;
    kept = terminal.release();
  }
}

}  // namespace qor
