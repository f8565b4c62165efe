// The settings of a run: the settings files under the command line. Before
// the command line is parsed, its arguments are read for --config,
// --no-config and --profile; the files chosen are read (cli/settings_file.h)
// and layered, and each setting becomes the arguments the command line would
// hold for it, put before the command line's own. An option the command line
// gives replaces the files' setting of it whole (a repeatable one too: -d on
// the command line replaces the files' devices), so the one parse of the
// arguments then sees every value once.
//
// The files: with --config FILE that file alone (whoever owns it), with
// --no-config none; else the user's file, then the project's qor-uploader.toml
// in the start folder or its nearest parent (SettingsPlaces). Each is read
// once (port/settings_file_text.h); one that is no regular file, is larger
// than 1 MiB, or (the user's or the project's) that someone else may have
// written ends the run, and so does anything else found where one is looked
// for (a folder, a dangling link). The layers, each over the
// ones before: every file's [defaults] in that order, then for each --profile
// in order that profile of every file that has it. A profile no file has is
// an error, and so is any fault of a file.
//
// With no file present the arguments are the command line's, unchanged, and
// finding that out takes a stat of each place. --help and --version read no
// file, and neither does a command line with a fault of its own (an unknown
// option, a value left out): that fault is what the run reports, whatever a
// file holds and wherever --config or --no-config stands.
#pragma once

#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cli/settings_file.h"
#include "port/settings_places.h"

namespace qor {

struct RunSettings {
  // The files' arguments, then the command line's: the first
  // `file_arguments` of them, complete in themselves (parse_arguments()).
  std::vector<std::string> arguments;
  std::size_t file_arguments = 0;
  std::vector<std::string> files;          // the files read, as messages show them
  std::vector<std::string> profile_names;  // every profile of those files, sorted
  std::vector<Setting> settings;           // the files' settings that count
  // The options the command line gives (long names), and what it gives them.
  std::set<std::string> given;
  std::vector<std::pair<std::string, std::string>> given_values;  // in order
};

// Throws RunError (status 2, for standard error, one line) on a fault of a
// file, a file found in a place that may not be trusted, or an unknown
// profile.
RunSettings resolve_settings(std::span<const std::string> args, const SettingsPlaces& places);

// --show-config: the files read, their profiles, then every option that a
// file may set, in the order of the help, with its value and where it comes
// from (the default, a file and line, the command line).
void print_settings(const RunSettings& settings, std::ostream& out);

}  // namespace qor
