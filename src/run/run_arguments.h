// The run's arguments: every use of an option that the run takes, read once,
// in the order it applies them (the settings files' first, then the command
// line's), each with where it comes from. The command line is read here
// (read_command_line()); the settings files add theirs before it
// (settings/settings.h); run/options.h applies the whole list once to make
// the Options. What the run must know before that (--json, -o -, --config,
// --no-config, --profile) it asks of the list.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/option_table.h"

namespace qor {

// Where a use comes from: the command line, or a settings file's line.
struct ArgumentOrigin {
  std::string file;     // as messages show it; empty: the command line
  std::string profile;  // a file's [profile.NAME]; empty: its [defaults]
  std::size_t line = 0;

  bool command_line() const { return file.empty(); }
};

struct RunArgument {
  OptionUse use;  // its row is one of option_table()'s
  ArgumentOrigin origin;
};

struct RunArguments {
  std::vector<RunArgument> arguments;
  // The command line's first fault (an unknown option, a value left out):
  // its reading ended there, and the run reports it once the uses before it
  // are applied. No settings file is read then.
  std::optional<std::string> fault;
  // The command line asks for the help or the version: its last use; no
  // settings file is read then.
  bool stopped = false;
  // The command line's last word on --json after that fault or help (the
  // rest is read for nothing else): a usage error anywhere on a command
  // line that asks for JSON still ends with the result event.
  std::optional<bool> json_after_end;

  // The last use of the option of that long name, on or off; nullptr when
  // none.
  const RunArgument* last(std::string_view name) const;
  // Whether the last use of the option turns it on (--json after --no-json).
  bool on(std::string_view name) const;
  // The value of the option's last use, when it has one and is not off.
  std::optional<std::string> value(std::string_view name) const;
  // The values of every use of the option, in order (--profile a --profile b).
  std::vector<std::string> values(std::string_view name) const;
  // Whether the run's messages are JSON events: the last of --json and
  // --no-json, wherever it is on the command line.
  bool asks_for_json() const { return json_after_end.value_or(on("json")); }
  // Whether the command line uses the option (turned off counts too).
  bool command_line_gives(std::string_view name) const;
};

// Reads the command line (without the program name) against option_table();
// never throws: a fault is kept in the result.
RunArguments read_command_line(std::span<const std::string> args);

}  // namespace qor
