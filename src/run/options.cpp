/*
 * Turns the arguments of a run into one Options and refuses combinations that can not be run. The
 * rows of the option table hold closures that store a value, passed through the small parsers here
 * where it needs checking, in a single static Record. apply_arguments() clears that record,
 * applies the arguments in order and returns a copy; the UsageError a parser throws becomes a
 * RunError with the usage text there. check_options() comes after it, as it judges the finished
 * options against one another and fills in what they imply.
 */
#include "run/options.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <cctype>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "base/run_error.h"
#include "cmdline/option_table.h"
#include "port/baud_rate.h"
#include "run/address.h"
#include "run/operations.h"
#include "run/pattern_limits.h"
#include "run/run_checks.h"
#include "text/device_text.h"
#include "text/encoding.h"
#include "text/filter_listing.h"
#include "text/script_pattern.h"
#include "text/transform_tables.h"
#include "text/utf16.h"

namespace qor {
namespace {

constexpr std::string_view PROGRAM = "qor-uploader";
constexpr std::string_view DESCRIPTION = "Upload file to board or execute some other command";
constexpr std::string_view EPILOG =
    "Example: qor-uploader -d /dev/ttyUSB0 -x 1000 filename.bin\n\n\t\t";
constexpr std::string_view TERMINAL = "terminal settings";
// The delay of an -s without a number. An -s 0 is stored as 0 and still counts as given, because
// check_options() asks whether sync is set, not whether it is above 0.
constexpr long BARE_SYNC_SECONDS = 4;

// Reads a whole number. The value must be present: this parser and those below dereference it
// untested, so a row whose value is optional has to test it first, as --sync does.
long integer(std::optional<std::string_view> value) {
  auto number = parse_decimal(*value);
  if (!number) throw UsageError(fmt::format("invalid integer value: '{}'", *value));
  return *number;
}

// 0 passes. A number below 0 gets a message of its own, apart from text that is no number at all.
long not_negative(std::optional<std::string_view> value) {
  long number = integer(value);
  if (number < 0) throw UsageError(fmt::format("must not be negative: '{}'", *value));
  return number;
}

// The line speed (port/baud_rate.h). A text of digits alone is a rate or
// refused; any other text is refused as the other numbers are.
long baud_rate(std::optional<std::string_view> value) {
  // Throws every time, so the code after a call to it runs only with a rate that was accepted.
  const auto refuse = [&] {
    throw UsageError(fmt::format("not a baud rate the line can take: '{}'", *value));
  };
  // The test for empty text is needed because all_of() is true for an empty range; such text goes
  // on to the integer parser and its message. The cast is needed because isdigit() is undefined
  // for a negative char.
  const bool digits = !value->empty() && std::all_of(value->begin(), value->end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (digits) {
    const std::optional<long> rate = baud_rate_digits(*value);
    if (!rate) refuse();
    return *rate;
  }
  // Reached by text with some other character in it, such as a sign. integer() decides whether it
  // is a number, and only then is the rate itself tested.
  const long number = not_negative(value);
  if (!line_takes_baud_rate(number)) refuse();
  return number;
}

// Gives milliseconds for a number of seconds. parse_seconds() does not say why it refuses a text,
// so the text is looked at a second time to choose between two messages.
std::chrono::milliseconds seconds(std::optional<std::string_view> value) {
  auto duration = parse_seconds(*value);
  // Digits with at most one dot have the form of a number, so a refusal of them is put down to
  // their size. "1.5" has that form; "1.2.3", a lone "." and an empty text do not.
  const bool number = !value->empty() &&
                      value->find_first_not_of("0123456789.") == std::string_view::npos &&
                      std::count(value->begin(), value->end(), '.') <= 1 && *value != ".";
  if (!duration && number)
    throw UsageError(fmt::format("more than {} seconds: '{}'", MAX_SECONDS, *value));
  if (!duration) throw UsageError(fmt::format("not a number of seconds: '{}'", *value));
  return *duration;
}

// A port name that holds control characters (a newline, an escape) names
// no serial port, and would break the one-line messages that show it.
std::string checked_device(std::string_view name) {
  // The cast lets bytes from 0x80 up through, as in a UTF-8 name: as a signed char they would be
  // negative and count as less than 0x20. 0x7F is DEL, the one control character above that range.
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  // The message has to show the very characters it refuses, so the name goes through
  // printable_device_text() first.
  if (control)
    throw UsageError(fmt::format("not a port name (it holds control characters): '{}'",
                                 printable_device_text(name)));
  return std::string(name);
}

// Milliseconds of silence that end a reply: at least 1, at most the read
// timeout.
std::chrono::milliseconds reply_gap(std::optional<std::string_view> value) {
  long ms = integer(value);
  // Both ends of the range are accepted. The message takes them from the constants, but the help
  // of --reply-gap spells out 1 to 800, so a change of the constants needs a change there too.
  if (ms < MIN_REPLY_GAP.count() || ms > MAX_REPLY_GAP.count())
    throw UsageError(fmt::format("not from {} to {} milliseconds: '{}'", MIN_REPLY_GAP.count(),
                                 MAX_REPLY_GAP.count(), *value));
  return std::chrono::milliseconds(ms);
}

// A pattern of --expect or --fail: an ECMAScript regular expression, within
// the limits that keep its building short.
std::string checked_pattern(std::string_view text) {
  // Comes before the compilation, since the limits are there to bound its cost.
  if (auto fault = pattern_limit_fault(text)) throw UsageError(*fault);
  std::string pattern(text);
  try {
    // Compiled only to learn whether it can be. The result is dropped and the text is kept, so a
    // bad pattern is refused while the arguments are read and not once the terminal is open.
    compile_script_pattern(pattern);
  } catch (const boost::regex_error& error) {
    throw UsageError(fmt::format("not a regular expression: '{}' ({})", pattern, error.what()));
  }
  return pattern;
}

// The steps of --reset (port/reset_sequence.h).
ResetSequence reset_sequence(std::optional<std::string_view> value) {
  std::string fault;
  std::optional<ResetSequence> sequence = parse_reset_sequence(*value, fault);
  // The parser's fault text is the whole message; nothing is added to it here.
  if (!sequence) throw UsageError(fault);
  return *std::move(sequence);
}

// A held line state: on (active) or off (inactive).
bool line_state(std::optional<std::string_view> value) {
  // The match is exact, so "ON" and "1" are refused.
  if (*value == "on") return true;
  if (*value == "off") return false;
  throw UsageError(fmt::format("invalid choice: '{}' (choose from 'on', 'off')", *value));
}

// The result becomes Options::rtscts: true hands RTS to the system, false leaves it to --rts and
// --reset.
bool flow_choice(std::optional<std::string_view> value) {
  if (*value == "rtscts") return true;
  if (*value == "none") return false;
  throw UsageError(fmt::format("invalid choice: '{}' (choose from 'rtscts', 'none')", *value));
}

// The bytes of a --send text.
std::string sent_text(std::string_view text) {
  std::string problem;
  // The escapes are decoded now, so a bad one is a usage error and the script holds the bytes
  // themselves. The string is built from iterators and so keeps a zero byte instead of ending at
  // it.
  const std::optional<Bytes> bytes = send_bytes(text, &problem);
  if (!bytes) throw UsageError(fmt::format("{}: '{}'", problem, text));
  return std::string(bytes->begin(), bytes->end());
}

// The terminal session's length: more than 0 seconds.
std::chrono::milliseconds session_seconds(std::optional<std::string_view> value) {
  // Shares the parser and the upper limit of --wait, but adds the lower one: a --timeout of 0 is
  // refused here, while --wait has no such test.
  const std::chrono::milliseconds length = seconds(value);
  if (length <= std::chrono::milliseconds::zero())
    throw UsageError(fmt::format("must be more than 0 seconds: '{}'", *value));
  return length;
}

// Further tries of a step: 0 to MAX_RETRIES.
constexpr long MAX_RETRIES = 100;
int retry_count(std::optional<std::string_view> value) {
  const long count = integer(value);
  if (count < 0 || count > MAX_RETRIES)
    throw UsageError(fmt::format("not from 0 to {}: '{}'", MAX_RETRIES, *value));
  // The range test above makes the narrowing to int lossless.
  return static_cast<int>(count);
}

// A Unicode scalar value: 0 to 0x10FFFF without the surrogates.
long character_code(std::optional<std::string_view> value) {
  long code = integer(value);
  // The range tests must come before the cast, which would turn a negative number into a large
  // unsigned one. For example 29 passes, while 55296 (0xD800), the first surrogate, is refused
  // although it lies in the range.
  if (code < 0 || code > 0x10FFFF || is_surrogate(static_cast<char32_t>(code)))
    throw UsageError(fmt::format("not a character code: '{}'", *value));
  return code;
}

// "set the mode of operation (read, write, clear, check, execute and raw)":
// the names of the operations' table, in its order.
std::string_view mode_help() {
  // Built once and kept in a static, because the view returned points into it and is stored in a
  // table that outlives the call.
  static const std::string help = [] {
    std::string text = "set the mode of operation (";
    const auto rows = operations();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The separator goes in front of each name but the first: with six rows, ", " before the
      // rows at index 1 to 4 and " and " before the one at index 5.
      if (i > 0) text += i + 1 == rows.size() ? " and " : ", ";
      text += rows[i].name;
    }
    return text + ")";
  }();
  return help;
}

EolMode eol_choice(std::optional<std::string_view> value) {
  auto mode = parse_eol_mode(*value);
  if (!mode)
    throw UsageError(fmt::format("invalid choice: '{}' (choose from 'CR', 'LF', 'CRLF')", *value));
  return *mode;
}

// A text of -m that is no mode: what --strict and a settings file say.
std::string not_a_mode(std::string_view text) {
  std::string choices;
  // Each name brings its own trailing comma, so NO_MODE can close the list without a special case
  // for the last row.
  for (const Operation& operation : operations()) choices += fmt::format("'{}', ", operation.name);
  return fmt::format("invalid choice: '{}' (choose from {}'{}')", text, choices, NO_MODE);
}

}  // namespace

// parse_mode() gives Mode::other for NO_MODE and for unknown text alike, so the text has to be
// compared as well. This check and the three after it return quietly for a good value and throw a
// plain UsageError otherwise, which the caller has to catch and put in context.
void check_known_mode(std::string_view text) {
  if (parse_mode(text) == Mode::other && text != NO_MODE) throw UsageError(not_a_mode(text));
}

void check_known_filter(std::string_view name) {
  // "help" is no transformation but a request for the listing, which check_options() answers, so
  // it must pass here.
  if (name != "help" && find_transformation(name) == nullptr)
    throw UsageError(fmt::format("unknown filter: '{}' (-f help lists the filters)", name));
}

void check_known_encoding(std::string_view name) {
  if (!is_known_encoding(name)) throw UsageError(fmt::format("unknown encoding: '{}'", name));
}

void check_valid_address(std::string_view text) {
  // Only the success of the conversion matters here. The converted address is dropped, and Options
  // goes on holding the text of -a.
  if (!convert_address(text))
    throw UsageError(
        fmt::format("not an address: '{}' (6 hexadecimal characters in the form BBAAAA)", text));
}

namespace {

// The record the rows store into.
struct Record {
  Options options;
  // Set by the row of --version, so that apply_arguments() can tell it from --help, which stops
  // the parse in the same way.
  bool version_asked = false;
};

// The one record of the process. Its address never changes, and the closures in the table rely on
// that, as they hold references into it. Parses share it, so one must be finished before the next
// begins.
Record& record() {
  static Record parsed;
  return parsed;
}

// Builds the rows around the record they store into: the closures refer to fields of o and to
// version_asked, so both must outlive the table. A row with .off can be switched back by an
// argument that comes later.
std::vector<OptionSpec> rows(Options& o, bool& version_asked) {
  using K = OptionKind;
  // These three make the closures for the plain cases: store a text, switch on, switch off. Each
  // captures the field it was called with and not a local of its own, so the closures stay valid
  // after rows() has returned. A text is stored unchecked, even an empty one; where that matters,
  // as for -o, check_options() tests it.
  auto text = [](std::optional<std::string>& field) {
    return [&field](std::optional<std::string_view> v) { field = std::string(*v); };
  };
  auto set = [](bool& field) {
    return [&field](std::optional<std::string_view>) { field = true; };
  };
  // An .off closure takes no value, unlike .apply, so it has a signature of its own.
  auto unset = [](bool& field) { return [&field] { field = false; }; };
  return {
      {.kind = K::Positional,
       .long_name = "filename",
       .metavar = "FILENAME",
       .help = "set the file name/path for the .bin file",
       .group = "positional arguments",
       .apply = text(o.filename)},
      {.kind = K::Help,
       .short_name = 'h',
       .long_name = "help",
       .help = "show this help message and exit"},
      // Only the full name: "--ver" and "--vers" keep meaning --verbose.
      {.kind = K::Help,
       .long_name = "version",
       .help = "show program's version number and exit",
       .exact_only = true,
       .apply = [&version_asked](auto) { version_asked = true; }},
      {.kind = K::Value,
       .short_name = 'b',
       .long_name = "baudrate",
       .metavar = "BAUDRATE",
       .help = "set baud rate, default: %(default)s",
       .default_text = "115200",
       .apply = [&o](auto v) { o.baudrate = baud_rate(v); }},
      {.short_name = 'k',
       .long_name = "flash",
       .help = "set for executing a read, write or execute command on flash default is memory",
       .default_text = "False",
       .apply = set(o.flash),
       .off = unset(o.flash)},
      {.kind = K::Value,
       .short_name = 'd',
       .long_name = "device",
       .metavar = "DEVICE",
       .help = "set the serial port device",
       .apply =
           [&o](auto v) {
             // device keeps the last name and devices all of them in order: -d A -d B gives device
             // B and devices A, B. A refused name throws before either field changes.
             o.device = checked_device(*v);
             o.devices.push_back(*o.device);
           }},
      {.long_name = "all",
       .help = "with a usb:VID:PID device, every port that matches, at the same time (as does -d "
               "given more than once)",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.all),
       .off = unset(o.all)},
      // Recognised only in full, like every option added since.
      {.long_name = "list",
       .help = "list the serial ports with their USB details and exit",
       .default_text = "False",
       .exact_only = true,
       .stands_alone = true,
       .apply = set(o.list)},
      {.kind = K::Value,
       .long_name = "wait",
       .metavar = "SECONDS",
       .help = "wait up to SECONDS for the serial port to appear and open",
       .exact_only = true,
       .apply = [&o](auto v) { o.wait = seconds(v); }},
      {.kind = K::Value,
       .short_name = 'a',
       .long_name = "address",
       .metavar = "ADDRESS",
       .help = "set the address for operation",
       .apply = text(o.address)},
      {.kind = K::Value,
       .short_name = 'l',
       .long_name = "length",
       .metavar = "LENGTH",
       .help = "set the length for operation",
       .default_text = "0",
       .apply = [&o](auto v) { o.length = integer(v); }},
      {.kind = K::Value,
       .long_name = "hex-string",
       .metavar = "HEX_STRING",
       .help = "send raw hex string to the device by setting the mode to raw",
       .apply = text(o.hex_string)},
      {.kind = K::Value,
       .short_name = 'm',
       .long_name = "mode",
       .metavar = "MODE",
       .help = mode_help(),
       .required = true,
       .apply =
           [&o](auto v) {
             // Nothing is refused at this point. Unknown text becomes Mode::other, and mode_text
             // keeps what was typed so that --strict can name it in its message.
             o.mode = parse_mode(*v);
             o.mode_text = std::string(*v);
             // Tells an -m that named no known mode from no -m at all. --strict refuses only the
             // first, and --attach refuses an -m of either sort.
             o.mode_given = true;
           }},
      {.short_name = 'x',
       .long_name = "execute",
       .help = "Execute at the address provided by the address switch or in uploaded file if in "
               "write mode",
       .default_text = "False",
       .apply = set(o.execute),
       .off = unset(o.execute)},
      // Reading back a write, and saving a read.
      {.long_name = "verify",
       .help = "in write mode, read back what was written and compare it with the file before "
               "executing",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.verify),
       .off = unset(o.verify)},
      {.kind = K::Value,
       .short_name = 'o',
       .long_name = "output",
       .metavar = "FILE",
       .help = "in read mode, save the bytes read to FILE (a .bin file that writes them back to "
               "where they were read; plain bytes for a name ending in .raw) instead of a hex dump",
       .exact_only = true,
       .apply = text(o.output)},
      {.short_name = 'r',
       .long_name = "no-reset",
       .help = "Do not reset the device",
       .default_text = "False",
       .apply = set(o.no_reset),
       .off = unset(o.no_reset)},
      // The lines of a real adapter; recognised only in full.
      {.kind = K::Value,
       .long_name = "reset",
       .metavar = "SEQUENCE",
       .help = "how the board is reset: dtr, rts, dtr-inverted, rts-inverted, both, none, or "
               "steps such as 'D0 R1 W100 D1 R0 W50 D0' (D/R: DTR/RTS 1 active or 0 inactive, "
               "U: both at once, B: BREAK, W: wait in ms), default: %(default)s",
       .default_text = "dtr",
       .exact_only = true,
       .apply =
           [&o](auto v) {
             o.reset = reset_sequence(v);
             // Records that the user chose a sequence, which the sequence alone can not show when
             // it equals the default. A refused one throws on the line before and never gets this
             // far.
             o.reset_given = true;
           }},
      {.kind = K::Value,
       .long_name = "dtr",
       .metavar = "on|off",
       .help = "hold DTR active (on) or inactive (off) from the opening of the port, through "
               "the run and the terminal, and at close",
       .exact_only = true,
       .apply = [&o](auto v) { o.dtr = line_state(v); }},
      {.kind = K::Value,
       .long_name = "rts",
       .metavar = "on|off",
       .help = "hold RTS active (on) or inactive (off) as --dtr does DTR; needs --flow none",
       .exact_only = true,
       .apply = [&o](auto v) { o.rts = line_state(v); }},
      {.kind = K::Value,
       .long_name = "flow",
       .metavar = "rtscts|none",
       .help = "flow control: rtscts (the system drives RTS and waits for CTS) or none, "
               "default: %(default)s",
       .default_text = "rtscts",
       .exact_only = true,
       .apply = [&o](auto v) { o.rtscts = flow_choice(v); }},
      {.kind = K::OptionalValue,
       .short_name = 's',
       .long_name = "sync",
       .metavar = "SYNC",
       .help = "Manually sync the device by giving a delay to press the reset button ",
       .apply = [&o](auto v) { o.sync = v ? not_negative(v) : BARE_SYNC_SECONDS; },
       .off = [&o] { o.sync.reset(); }},
      {.kind = K::Counter,
       .short_name = 'v',
       .long_name = "verbose",
       .help = "Switch on verbose to get debug messages",
       .default_text = "0",
       .apply = [&o](auto) { ++o.verbose; },
       .off = [&o] { o.verbose = 0; }},
      // Reply ending; recognised only in full.
      {.long_name = "fast",
       .help = "end each reply as soon as it is complete instead of after 0.8 s of silence",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.fast),
       // With the silence of --reply-gap, which implies it.
       .off =
           [&o] {
             // The later argument wins. --reply-gap 10 followed by --no-fast ends with fast off
             // and the default gap, while --no-fast followed by --reply-gap 10 ends with fast on
             // and a gap of 10 ms.
             o.fast = false;
             o.reply_gap = DEFAULT_REPLY_GAP;
           }},
      {.kind = K::Value,
       .long_name = "reply-gap",
       .metavar = "MS",
       .help = "the silence in milliseconds (1 to 800) that ends a reply of unknown length; "
               "implies --fast, default: %(default)s",
       .default_text = "25",
       .exact_only = true,
       .apply =
           [&o](auto v) {
             o.reply_gap = reply_gap(v);
             o.fast = true;
           }},
      // For programs that run the uploader; recognised only in full.
      {.long_name = "json",
       .help = "write the run's events to standard output as JSON Lines, one object per line, "
               "and the messages to standard error",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.json),
       .off = unset(o.json)},
      {.long_name = "strict",
       .help = "end the run at the first failure, with an exit status for each kind of failure",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.strict),
       .off = unset(o.strict)},
      {.kind = K::Value,
       .long_name = "retries",
       .metavar = "N",
       .help = "try a step again up to N times after a failure that may pass (no "
               "acknowledgement, a reply cut short, no verdict, no identification), default: "
               "%(default)s",
       .default_text = "0",
       .exact_only = true,
       .apply = [&o](auto v) { o.retries = retry_count(v); }},
      // The settings files (settings/settings.h); recognised only in full, and
      // never keys of a file themselves (settings/setting_keys.cpp).
      {.kind = K::Value,
       .long_name = "profile",
       .metavar = "NAME",
       .help = "use the settings of [profile.NAME] of the settings files over their [defaults]; "
               "given again, later profiles override earlier ones",
       .exact_only = true,
       .apply = [&o](auto v) { o.profiles.emplace_back(*v); }},
      {.kind = K::Value,
       .long_name = "config",
       .metavar = "FILE",
       .help = "read the settings from FILE alone, instead of the user's and the project's files",
       .exact_only = true,
       .apply =
           [&o](auto v) {
             // Without this test config would count as set while naming no file.
             if (v->empty()) throw UsageError("the file name is empty");
             o.config = std::string(*v);
           }},
      {.long_name = "no-config",
       .help = "read no settings file",
       .default_text = "False",
       .exact_only = true,
       .apply = set(o.no_config)},
      {.long_name = "show-config",
       .help = "print the settings the run would use, each with where it comes from, and exit",
       .default_text = "False",
       .exact_only = true,
       .stands_alone = true,
       .apply = set(o.show_config),
       // The options a file turns on, turned off again: one entry for all.
       .help_after =
           "  --no-FLAG             turn off an option without a value that a settings file "
           "turns on (--no-fast for --fast, and so on; only in full)\n"},
      {.short_name = 't',
       .long_name = "terminal",
       .help = "Enter into terminal mode on completion",
       .default_text = "False",
       .group = TERMINAL,
       .apply = set(o.terminal),
       .off = unset(o.terminal)},
      {.short_name = 'q',
       .long_name = "quiet",
       .help = "suppress non-error messages - Terminal Mode configuration option",
       .default_text = "False",
       .group = TERMINAL,
       .apply = set(o.quiet),
       .off = unset(o.quiet)},
      {.long_name = "raw",
       .help = "Do no apply any encodings/transformations - Terminal Mode configuration option",
       .default_text = "False",
       .group = TERMINAL,
       .apply = set(o.raw),
       .off = unset(o.raw)},
      {.kind = K::Value,
       .long_name = "encoding",
       .metavar = "CODEC",
       .help = "set the encoding for the serial port (e.g. hexlify, Latin1, UTF-8), default: "
               "%(default)s - Terminal Mode configuration option",
       .default_text = "UTF-8",
       .group = TERMINAL,
       .apply = [&o](auto v) { o.serial_port_encoding = std::string(*v); }},
      {.short_name = 'e',
       .long_name = "echo",
       .help = "enable local echo (default off) - Terminal Mode configuration option",
       .default_text = "False",
       .group = TERMINAL,
       .apply = set(o.echo),
       .off = unset(o.echo)},
      {.kind = K::Value,
       .short_name = 'f',
       .long_name = "filter",
       .metavar = "NAME",
       .help = "add text transformation - Terminal Mode configuration option",
       .default_text = "[]",
       .group = TERMINAL,
       .apply = [&o](auto v) { o.filter.emplace_back(*v); }},
      {.kind = K::Value,
       .long_name = "eol",
       .metavar = "{CR,LF,CRLF}",
       .help = "end of line mode - Terminal Mode configuration option",
       .default_text = "CRLF",
       .group = TERMINAL,
       .apply = [&o](auto v) { o.eol = eol_choice(v); }},
      {.kind = K::Value,
       .long_name = "exit-char",
       .metavar = "NUM",
       .help = "Unicode of special character that is used to exit the application, default: "
               "%(default)s - Terminal Mode configuration option",
       .default_text = "29",
       .group = TERMINAL,
       .apply = [&o](auto v) { o.exit_char = character_code(v); }},
      {.kind = K::Value,
       .long_name = "menu-char",
       .metavar = "NUM",
       .help = "Unicode code of special character that is used to control the terminal (menu), "
               "default: %(default)s - Terminal Mode configuration option",
       .default_text = "20",
       .group = TERMINAL,
       .apply = [&o](auto v) { o.menu_char = character_code(v); }},
      // The edit-upload loop in the terminal.
      {.long_name = "watch",
       .help = "in the terminal, upload FILENAME again whenever it changes or on Ctrl+R after the "
               "menu key (needs -m write and -t)",
       .default_text = "False",
       .group = TERMINAL,
       .exact_only = true,
       .apply = set(o.watch),
       .off = unset(o.watch)},
      // The terminal that stays open. Recognised only in full.
      {.long_name = "attach",
       .help = "go straight to the terminal: no reset, no bootloader exchange, no operation\n"
               "(a board running its program is left undisturbed); implies -t, needs no -m",
       .default_text = "False",
       .group = TERMINAL,
       .exact_only = true,
       .stands_alone = true,
       .apply = set(o.attach),
       .off = unset(o.attach)},
      {.kind = K::Value,
       .long_name = "log",
       .metavar = "FILE",
       .help = "append what the terminal receives to FILE (the bytes as they come; with\n"
               "--timestamps the stamped lines) - Terminal Mode configuration option",
       .group = TERMINAL,
       .exact_only = true,
       .apply = text(o.log)},
      {.long_name = "timestamps",
       .help = "start each received line with its local time HH:MM:SS.mmm - Terminal Mode\n"
               "configuration option",
       .default_text = "False",
       .group = TERMINAL,
       .exact_only = true,
       .apply = set(o.timestamps),
       .off = unset(o.timestamps)},
      {.long_name = "reconnect",
       .help = "when the serial port goes away, wait for it to come back and go on - Terminal\n"
               "Mode configuration option",
       .default_text = "False",
       .group = TERMINAL,
       .exact_only = true,
       .apply = set(o.reconnect),
       .off = unset(o.reconnect)},
      // The terminal in scripts; recognised only in full. Each implies -t.
      {.kind = K::Value,
       .long_name = "expect",
       .metavar = "REGEX",
       .help = "wait in the terminal for text of the board matching REGEX; given again, the\n"
               "patterns must come in that order - Terminal Mode configuration option",
       .group = TERMINAL,
       .exact_only = true,
       .apply =
           [&o](auto v) {
             // --expect and --send share one list, so their order as arguments is the order of the
             // script: --send a --expect b --send c gives three steps in that order. The --fail
             // patterns have no place in the sequence and go to a list of their own.
             o.script.push_back({ScriptStep::Kind::expect, checked_pattern(*v)});
           }},
      {.kind = K::Value,
       .long_name = "fail",
       .metavar = "REGEX",
       .help = "end the terminal as failed when the board prints text matching REGEX (may be\n"
               "repeated) - Terminal Mode configuration option",
       .group = TERMINAL,
       .exact_only = true,
       .apply = [&o](auto v) { o.fail_patterns.push_back(checked_pattern(*v)); }},
      {.kind = K::Value,
       .long_name = "send",
       .metavar = "TEXT",
       .help = "send TEXT when the terminal starts, or once the --expect before it has matched\n"
               "(escapes \\r \\n \\t \\\\ \\xHH) - Terminal Mode configuration option",
       .group = TERMINAL,
       .exact_only = true,
       .apply =
           [&o](auto v) {
             // The step holds the decoded bytes, not the text as typed: the four characters \r\n
             // become the two bytes 13 and 10.
             o.script.push_back({ScriptStep::Kind::send, sent_text(*v)});
           }},
      {.kind = K::Value,
       .long_name = "timeout",
       .metavar = "SECONDS",
       .help = "end the terminal after SECONDS, as failed while an --expect still waits -\n"
               "Terminal Mode configuration option",
       .group = TERMINAL,
       .exact_only = true,
       .apply = [&o](auto v) { o.timeout = session_seconds(v); }},
  };
}

}  // namespace

// Built at the first call and then kept, so the rows have fixed addresses; apply_arguments()
// compares those addresses to see which option an argument uses. Later parses use the same rows,
// bound to the same record.
std::span<const OptionSpec> option_table() {
  static const std::vector<OptionSpec> table = rows(record().options, record().version_asked);
  return table;
}

namespace {

// Puts the usage text in front of the message and sends both to standard error. It throws RunError
// itself because check_options() calls it outside the handler in apply_arguments() that converts a
// UsageError.
[[noreturn]] void usage_error(std::string_view message) {
  throw RunError(
      format_usage(PROGRAM, option_table()) + fmt::format("{}: error: {}", PROGRAM, message),
      FailureKind::usage, MessageStream::error);
}

}  // namespace

// Both have to agree: -r wins over any --reset, and without -r the sequence itself says whether it
// resets the board.
bool resets_board(const Options& options) { return !options.no_reset && options.reset.resets(); }

// The match is exact, case included: "read" gives Mode::read, while "Read" and an empty text give
// Mode::other. It never throws, so callers that mind unknown text must test for it.
Mode parse_mode(std::string_view text) {
  for (const Operation& operation : operations())
    if (operation.name == text) return operation.mode;
  return Mode::other;
}

// Applies the arguments in order, later ones over earlier ones. The sequence of the steps decides
// what the user is told first: a bad value, then the fault met while the arguments were read, then
// help or version, and last a required option that was not given.
Options apply_arguments(const RunArguments& arguments, std::ostream& out) {
  Record& parsed = record();
  // Cleared by assignment, so that the references held by the table stay good. Without it a second
  // parse would add to the lists of the first, such as devices, filter and script.
  parsed = Record{};
  const std::span<const OptionSpec> table = option_table();
  try {
    for (const RunArgument& argument : arguments.arguments) apply_use(argument.use);
    // Thrown only after the loop, so a bad value among the collected arguments is reported ahead
    // of it.
    if (arguments.fault) throw UsageError(*arguments.fault);
    // Comes before check_required(), so --help and --version work without -m.
    if (arguments.stopped) {
      if (parsed.version_asked)
        out << fmt::format("{} {}\n", PROGRAM, QOR_VERSION);
      else
        out << format_help(PROGRAM, DESCRIPTION, table, EPILOG);
      // Flushed before the throw, which ends the run with status 0 and an empty message, as the
      // text is already out.
      out.flush();
      throw RunError("", FailureKind::other).with_status(0);
    }
    // An option counts as given when some argument uses this very row, matched by its address, and
    // does not switch it off.
    check_required(table, [&](const OptionSpec& row) {
      return std::any_of(arguments.arguments.begin(), arguments.arguments.end(),
                         [&](const RunArgument& argument) {
                           return argument.use.option == &row && !argument.use.off;
                         });
    });
  } catch (const UsageError& error) {
    usage_error(error.what());
  }
  // Returns a copy: check_options() can change it without touching the record, and the next parse
  // leaves it as it is.
  return parsed.options;
}

// Reading and applying are separate steps, so a caller that gathers its arguments in another way
// can call apply_arguments() directly.
Options parse_command_line(std::span<const std::string> args, std::ostream& out) {
  return apply_arguments(read_command_line(args), out);
}

namespace {

// --strict: a mode nobody meant is refused rather than done as nothing;
// "none" asks for the identification alone.
void check_strict_mode(const Options& options) {
  // Four things let a run pass: no --strict, no -m, a mode that has a row, or NO_MODE spelled out.
  // An -m raed meets none of them under --strict and is refused.
  if (!options.strict || !options.mode_given || options.mode != Mode::other ||
      options.mode_text == NO_MODE)
    return;
  usage_error(fmt::format("argument -m/--mode: {}", not_a_mode(options.mode_text)));
}

// --json: standard output is the events' alone. A scripted terminal shows
// the board's output on standard error then.
void check_json(const Options& options) {
  if (!options.json) return;
  // With --json, -t alone is refused and -t with --expect passes, but --watch is refused even in a
  // scripted session.
  if (((options.terminal || options.attach) && !options.scripted()) || options.watch)
    usage_error(
        "--json can not be used with the terminal (-t, --attach, --watch) but for a scripted "
        "one (--expect, --fail, --send, --timeout)");
  // Only "-" means standard output here; a read saved to a named file goes together with --json.
  if (options.output && *options.output == "-")
    usage_error("--json can not be used with -o -: standard output carries the events");
}

}  // namespace

// Runs once all arguments are applied, so the order they were given in does not matter to these
// tests. It also changes the options: a scripted session and --attach switch the terminal on, and
// an empty filter list gets the default. The first fault ends the run, so where two apply, the
// earlier test gives the message.
void check_options(Options& options, std::ostream& err) {
  if (options.config && options.no_config)
    usage_error("--config and --no-config can not be used together");
  // Compares the final values, defaults included: with the menu key left at its default of 20, an
  // --exit-char 20 alone is enough to clash.
  if (options.exit_char == options.menu_char)
    usage_error("--exit-char can not be thesame as --menu-char");
  if (options.scripted()) {
    if (options.several_boards())
      usage_error("--expect, --fail, --send and --timeout can not be used with several boards");
    // Has to be set before the tests that read it: with --expect, --watch finds the terminal on
    // even without -t.
    options.terminal = true;
  }
  if (const auto error = board_names_error(options)) usage_error(*error);
  check_strict_mode(options);
  if (const auto error = strict_arguments_error(options)) usage_error(*error);
  // Runs before --attach switches the terminal on further down, which is why check_json() asks for
  // attach by itself.
  check_json(options);
  // The options that need a mode: the mode's row says which it takes
  // (reading back belongs to a write, saving to a read).
  const Operation* operation = find_operation(options.mode);
  // A mode without a row takes none of the three, so --watch, --verify and -o are refused when no
  // operation was chosen.
  const ModeOptions takes = operation ? operation->takes : ModeOptions{};
  if (options.watch && (!takes.watch || !options.filename || !options.terminal))
    usage_error("--watch needs mode write (-m write), a FILENAME and the terminal (-t)");
  if (options.verify && !takes.verify)
    usage_error("--verify reads back a write: it needs mode write (-m write)");
  if (options.output && !takes.output)
    usage_error("-o/--output saves a read: it needs mode read (-m read)");
  if (options.output && options.output->empty())
    usage_error("argument -o/--output: the file name is empty");
  // Under RTS/CTS the system drives RTS: a sequence or a held state of it
  // would be overridden.
  if (options.rtscts && options.reset.uses_rts())
    usage_error("--reset uses RTS, which --flow rtscts leaves to the system: add --flow none");
  if (options.rtscts && options.rts)
    usage_error("--rts sets RTS, which --flow rtscts leaves to the system: add --flow none");
  if (options.attach) {
    // Attaching leaves the board alone: nothing that talks to the bootloader.
    if (options.mode_given || options.filename || options.execute || options.sync ||
        options.hex_string)
      usage_error("--attach can not be combined with -m, a file, -x, -s or --hex-string");
    options.terminal = true;
  }
  // The console hands Enter over as 10 and the DEL key as 8, so these codes
  // never arrive as keys: a terminal with either as its exit key could not
  // be left.
  for (const auto& [name, code] :
       {std::pair{"--exit-char", options.exit_char}, std::pair{"--menu-char", options.menu_char}}) {
    // Both keys go through the same test. For --exit-char 13 the message names Enter and 10, for
    // 127 the DEL key and 8.
    if (code == 13 || code == 127)
      usage_error(fmt::format("{} {} can never be typed: the console delivers {} as {}", name, code,
                              code == 13 ? "Enter" : "the DEL key", code == 13 ? 10 : 8));
  }
  // The default is filled in here because --filter appends: a list that began with "default" would
  // keep it next to the names given. Two -f options leave just their two names.
  if (options.filter.empty()) {
    options.filter = {"default"};
  } else if (std::find(options.filter.begin(), options.filter.end(), "help") !=
             options.filter.end()) {
    // One "help" anywhere in the list is enough, even next to real filters. As the last step, it
    // gives way to any usage error found above.
    print_filter_listing(err);
    err.flush();
    // The message is empty because the listing is all there is to say. Unlike --help, it sets no
    // status of 0, so the failure kind stands.
    throw RunError("", FailureKind::other);
  }
}

}  // namespace qor
