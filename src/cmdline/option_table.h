// A small command-line parser driven by one table. Each row describes one
// option or positional argument; the same rows drive parsing, the usage
// summary and the help. Parsing is two steps: read_arguments() reads the
// arguments into uses of rows (nothing stored yet), which a caller may ask
// questions of or put others before; apply_use() then stores each.
//
// Syntax accepted:
//   - short options grouped in one argument ("-vv", "-vt"); a short option's
//     value attached ("-l32", "-d/dev/ttyUSB0") or in the next argument;
//   - long options as "--name value" or "--name=value", shortened to any
//     prefix that no other long option shares (rows marked exact_only are
//     recognised only when typed in full and never take part in prefixes);
//   - "--no-NAME", in full, for a row with `off` (an option turned off);
//   - an argument that looks like a negative number ("-5", "-.5") is a
//     value, never an option; "--" ends the options.
// A value-taking option takes the next argument when that argument does not
// begin with a dash or looks like a negative number. An optional value is
// taken the same way, and is simply absent otherwise.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// A usage error: the message names what was wrong with the command line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class OptionKind {
  Flag,           // no value
  Counter,        // no value; each use counts
  Value,          // one value, required
  OptionalValue,  // one value, may be left out
  Help,           // stops parsing (help, version): apply runs if set, then the
                  // caller prints what the row stands for
  Positional,     // a plain argument, taken in table order
};

struct OptionSpec {
  OptionKind kind = OptionKind::Flag;
  char short_name = '\0';        // '\0': none
  std::string_view long_name{};  // without the dashes; a positional's name
  std::string_view metavar{};    // how the value is shown
  std::string_view help{};       // "%(default)s" stands for default_text
  std::string_view default_text = "None";
  std::string_view group = "options";  // title of the help section
  bool required = false;
  bool exact_only = false;
  // When given, the required options may be left out (--list needs no -m).
  bool stands_alone = false;
  // Stores the value (nothing for flags, counters and a left-out optional
  // value). Throws UsageError when the value is not acceptable; the parser
  // adds the option's name to the message.
  std::function<void(std::optional<std::string_view> value)> apply{};
  // Turns the option off again, for --no-NAME (recognised only in full): a
  // flag, a counter or a bare optional value set earlier (by what the
  // caller puts before the command line) can be undone. Empty: no --no-NAME.
  std::function<void()> off{};
  // Lines of the help after this row's entry that stand for no row of their
  // own (and are not in the usage), written out in full.
  std::string_view help_after{};
};

// The prefix of the form that turns an option off: --no-fast.
inline constexpr std::string_view OFF_PREFIX = "no-";

// One use of an option as the parser read it, before anything is stored:
// the row, its value as written, and the arguments it was read from.
struct OptionUse {
  const OptionSpec* option = nullptr;
  std::optional<std::string> value;  // nothing for a flag, a counter, a bare optional value
  bool off = false;                  // --no-NAME
  std::vector<std::string> words;    // as written: {"-b", "9600"}, {"-vt"} for -v and -t both
};

// What the parser read of a command line, nothing stored yet: the uses in
// order up to the first fault, which ends the reading (the uses before it
// stand), or up to and with a Help row's use, which stops it. The arguments
// after that end are still read, each on its own (one at fault is passed
// over), into `rest`: what a caller must know even of a command line at
// fault (how to report it) it can ask of them.
struct ArgumentReading {
  std::vector<OptionUse> uses;
  std::optional<std::string> fault;  // the first fault's message
  bool stopped = false;              // the last use is a Help row's
  std::vector<OptionUse> rest;       // read after the fault or the help
};

// Reads `args` (without the program name) against `table`; never throws.
// The uses point into `table`, which must outlive them.
ArgumentReading read_arguments(std::span<const OptionSpec> table,
                               std::span<const std::string> args);

// One use: the row's apply with its value, or its off for --no-NAME. Throws
// UsageError with the option's name before the message.
void apply_use(const OptionUse& use);

// The check after every use of a whole reading without fault or stop: a
// stands_alone row that `used` says was used lets the required ones be left
// out; else a required row not used is a UsageError.
void check_required(std::span<const OptionSpec> table,
                    const std::function<bool(const OptionSpec&)>& used);

// Reads `args` and applies each use in argument order: the rows' apply are
// called, in order, up to the reading's fault, which is then thrown
// (UsageError); returns false when a Help row is met (after its apply, if it
// has one); else checks the required rows.
bool parse_arguments(std::span<const OptionSpec> table, std::span<const std::string> args);

// One use of `option` with `value`, as the command line would make it: its
// apply, with the option's name put before a UsageError's message
// ("argument -b/--baudrate: ...").
void apply_option(const OptionSpec& option, std::optional<std::string_view> value);

// The option's name as messages show it: "-b/--baudrate", "--fast", a
// positional's metavar.
std::string option_display_name(const OptionSpec& option);

// The row a long option name (without dashes) stands for: the exact name,
// else the one row it is a prefix of. Throws UsageError when there is none
// or more than one.
const OptionSpec& find_long_option(std::span<const OptionSpec> table, std::string_view name);

// "usage: <program> [-h] ..." wrapped to 80 columns, ending with a line end.
std::string format_usage(std::string_view program, std::span<const OptionSpec> table);

// The usage, the description, one section per group in order of first
// appearance, then the epilog. Help texts are printed as written.
std::string format_help(std::string_view program, std::string_view description,
                        std::span<const OptionSpec> table, std::string_view epilog);

}  // namespace qor
