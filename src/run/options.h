// The parsed command line: the program's only configuration. One record,
// filled by apply_arguments() and completed by check_options(), that lives
// for the whole run.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_table.h"
#include "link/reply_ending.h"
#include "port/reset_sequence.h"
#include "run/run_arguments.h"
#include "text/eol_mode.h"
#include "text/terminal_script.h"

namespace qor {

// The operation of -m, one row each in run/operations.h. Any other text is
// accepted and does nothing but the identification.
enum class Mode { read, write, clear, check, execute, raw, other };

// The -m text that asks for no operation (with --strict, every other text
// that is no operation's is refused).
inline constexpr std::string_view NO_MODE = "none";

// The mode for the text given with -m (a row's name, exact, lower case);
// other for the rest.
Mode parse_mode(std::string_view text);

struct Options;

// Whether the run resets the board: not with -r nor --reset none.
bool resets_board(const Options& options);

struct Options {
  std::optional<std::string> filename;
  long baudrate = 115200;
  bool flash = false;
  std::optional<std::string> device;              // a path, or usb:VID:PID[:SERIAL]; the last -d
  std::vector<std::string> devices;               // every -d in order: several make a rack run
  bool all = false;                               // --all: every port a usb: name matches
  bool list = false;                              // --list: list the ports and stop
  std::optional<std::chrono::milliseconds> wait;  // --wait: for the port to open
  std::optional<std::string> address;
  long length = 0;
  std::optional<std::string> hex_string;
  Mode mode = Mode::other;
  bool mode_given = false;  // -m was given (--attach refuses it)
  bool execute = false;
  bool verify = false;                // --verify: read back a write
  std::optional<std::string> output;  // -o, --output: save a read to this file
  bool no_reset = false;
  // The lines: how the board is reset (--reset; none is -r), the states
  // DTR and RTS are held at (--dtr, --rts), the flow control (--flow).
  ResetSequence reset = default_reset_sequence();
  bool reset_given = false;  // -v tells each step then
  std::optional<bool> dtr;
  std::optional<bool> rts;
  bool rtscts = true;
  std::optional<long> sync;  // absent: no synchronisation; bare -s: 4
  int verbose = 0;
  // --fast and --reply-gap: replies end as soon as they are complete.
  bool fast = false;
  std::chrono::milliseconds reply_gap = DEFAULT_REPLY_GAP;
  // Terminal settings.
  bool terminal = false;
  bool quiet = false;
  bool raw = false;
  std::string serial_port_encoding = "UTF-8";
  bool echo = false;
  std::vector<std::string> filter;  // after check_options(): never empty
  EolMode eol = EolMode::crlf;
  long exit_char = 29;
  long menu_char = 20;
  // --watch: re-upload FILENAME from the terminal when it changes or on Ctrl+R.
  bool watch = false;
  // The terminal that stays open: straight to it, a log, stamps, reconnection.
  bool attach = false;             // --attach: no reset, link or operation; implies -t
  std::optional<std::string> log;  // --log FILE: received data appended
  bool timestamps = false;
  bool reconnect = false;
  // For programs that run the uploader.
  bool json = false;      // --json: events on standard output
  bool strict = false;    // --strict: the first failure ends the run, its kind the status
  int retries = 0;        // --retries: further tries of a step that failed transiently
  std::string mode_text;  // the -m text as given
  // The terminal in scripts: --send and --expect in the order given, the
  // --fail patterns, --timeout. Any of them implies -t.
  std::vector<ScriptStep> script;
  std::vector<std::string> fail_patterns;
  std::optional<std::chrono::milliseconds> timeout;
  // The settings files (settings/settings.h): chosen from the run's arguments
  // before they are applied; kept here too.
  std::vector<std::string> profiles;  // --profile, in order
  std::optional<std::string> config;  // --config FILE
  bool no_config = false;
  bool show_config = false;  // --show-config: print the settings and stop

  bool scripted() const { return !script.empty() || !fail_patterns.empty() || timeout; }

  // Several boards at once: more than one -d, or --all.
  bool several_boards() const { return devices.size() > 1 || all; }
};

// The options in the order of the help, built once. Each row stores into
// the one record that apply_arguments() fills; the version row stops
// parsing like the help. The settings files check their values through
// these rows too. On one thread at a time (the main thread: the boards of a
// rack get the record made before they start).
std::span<const OptionSpec> option_table();

// Applies the run's arguments (run/run_arguments.h), each use in order, once.
// The help, or for --version the program's name and version, is written to
// `out` and ends the run with status 0; a usage error (a value refused, the
// reading's fault, -m missing) ends the run with status 2 (RunError with the
// usage and the message, for standard error).
Options apply_arguments(const RunArguments& arguments, std::ostream& out);

// The command line alone, read and applied: apply_arguments() of
// read_command_line().
Options parse_command_line(std::span<const std::string> args, std::ostream& out);

// The checks of a value that the run makes only when it needs the value (a
// filter, the encoding, the address) or not at all (a mode that is no
// mode, but under --strict); a settings file's value is checked when the
// file is read (settings/setting_keys.h), so that a slip in a file that every
// run reads is named with its line. Each throws UsageError.
void check_known_mode(std::string_view text);
void check_known_filter(std::string_view name);
void check_known_encoding(std::string_view name);
void check_valid_address(std::string_view text);

// The checks made right after parsing: equal exit and menu characters are a
// usage error (status 2), and so is --watch without mode write, a FILENAME
// and -t, --verify without mode write, -o/--output without mode read or with
// an empty name, and --attach with -m, a file, -x, -s or --hex-string
// (--attach sets -t); with several boards (several_boards()), -t, --watch,
// --attach and -s, -o without {name} in its file name, and a -d given twice;
// --all without one usb: name; "help" among the filters prints the filter
// listing to `err` and ends with status 1; no -f gives the filter list
// {"default"}.
void check_options(Options& options, std::ostream& err);

}  // namespace qor
