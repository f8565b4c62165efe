#include "cli/terminal_handoff.h"

#include <algorithm>

#include <fmt/format.h>

#include "link/run_error.h"
#include "terminal/key_description.h"
#include "terminal/serial_terminal.h"

namespace qor {

TerminalSettings terminal_settings(const Options& options) {
  TerminalSettings settings;
  settings.echo = options.echo;
  settings.raw = options.raw;
  settings.encoding = options.serial_port_encoding;
  settings.filters = options.filter;
  settings.eol = options.eol;
  std::transform(settings.eol.begin(), settings.eol.end(), settings.eol.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  settings.exit_character = static_cast<char32_t>(options.exit_char);
  settings.menu_character = static_cast<char32_t>(options.menu_char);
  return settings;
}

void check_terminal_options(const Options& options) {
  if (!options.terminal) return;
  for (const std::string& name : options.filter) {
    if (find_transformation(name) == nullptr)
      throw RunError(fmt::format("Error: unknown filter: {} (-f help lists the filters)", name),
                     1, MessageStream::error);
  }
  const std::string& encoding = options.serial_port_encoding;
  try {
    make_decoder(encoding);
    make_encoder(encoding);
  } catch (const UnknownEncoding&) {
    throw RunError(fmt::format("Error: unknown encoding: {}", encoding), 1, MessageStream::error);
  } catch (const EncodingError& error) {
    throw RunError(fmt::format("Error: encoding {} cannot be used: {}", encoding, error.what()), 1,
                   MessageStream::error);
  }
}

void run_terminal(SerialPort& port, const Options& options, Env& env) {
  // Keys come from standard input: without a terminal there, no console.
  if (!env.is_terminal(StdStream::input))
    throw RunError(NotATerminal().what(), 1, MessageStream::error);
  std::unique_ptr<ConsoleBase> console;
  try {
    console = make_console();
  } catch (const NotATerminal& error) {
    throw RunError(error.what(), 1, MessageStream::error);
  }
  const TerminalSettings settings = terminal_settings(options);
  std::ostream& err = env.err();
  auto terminal = std::make_unique<SerialTerminal>(port, std::move(console), settings, err);

  if (!options.quiet) {
    const LineSettings& p = port.settings();
    err << fmt::format("--- Terminal on {}  {},{},{},{} ---\n", port.name(), p.baudrate,
                       p.bytesize, p.parity, p.stopbits)
        << fmt::format("--- Quit: {} | Menu: {} | Help: {} followed by {} ---\n",
                       key_description(settings.exit_character),
                       key_description(settings.menu_character),
                       key_description(settings.menu_character), key_description(8))
        << std::flush;
  }
  env.out().flush();  // what the uploader printed comes before the line's text

  terminal->start();
  terminal->join(true);
  // The colour filter leaves the console's last colour set: back to the
  // default before anything else is written.
  if (std::find(settings.filters.begin(), settings.filters.end(), "colorize") !=
      settings.filters.end())
    env.out() << "\x1b[0m" << std::flush;
  if (!options.quiet) err << "\n--- exit ---\n" << std::flush;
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
