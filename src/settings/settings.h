// The settings of a run: the settings files under the command line. The
// command line, read once (run/run_arguments.h), is asked for --config,
// --no-config and --profile; the files chosen are read
// (settings/settings_file.h) and layered, and each setting becomes the uses
// of its option the command line would make, put before the command line's
// own in the one list of the run's arguments. An option the command line
// gives replaces the files' setting of it whole (a repeatable one too: -d on
// the command line replaces the files' devices), so the one application of
// the list (apply_arguments()) then sees every value once.
//
// The files: with --config FILE that file alone (whoever owns it), with
// --no-config none; else the user's file, then the project's qor-uploader.toml
// in the start folder or its nearest parent (SettingsPlaces). Each is read
// once (sys/settings_file_text.h); one that is no regular file, is larger
// than 1 MiB, or (the user's or the project's) that someone else may have
// written ends the run, and so does anything else found where one is looked
// for (a folder, a dangling link). The layers, each over the
// ones before: every file's [defaults] in that order, then for each --profile
// in order that profile of every file that has it. A profile no file has is
// an error, and so is any fault of a file.
//
// A file's setting that the run cannot take where it stands is left out,
// not refused, as a file serves every run: verify (mode write), output (mode
// read) and watch (mode write with a FILENAME and the terminal) in a run of
// another mode; the mode, -x, -s and --hex-string in a run with --attach; a
// file's attach in a run whose command line gives -m, a file, -x, -s or
// --hex-string. An option the command line turns off (--no-fast) takes the
// files' setting of it away, and of what implies it: --no-fast the
// reply-gap, --no-terminal the script, attach and watch.
//
// With no file present the arguments are the command line's, unchanged, and
// finding that out takes a stat of each place. --help and --version read no
// file, and neither does a command line with a fault of its own (an unknown
// option, a value left out): that fault is what the run reports, whatever a
// file holds and wherever --config or --no-config stands.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "run/options.h"
#include "run/run_arguments.h"
#include "settings/settings_file.h"
#include "sys/settings_places.h"

namespace qor {

struct RunSettings {
  // The run's arguments: the files' uses that count, each with its file,
  // profile and line, then the command line's.
  RunArguments arguments;
  std::vector<std::string> files;          // the files read, as messages show them
  std::vector<std::string> profile_names;  // every profile of those files, sorted
  std::vector<Setting> settings;           // the files' settings that count
  // The files' settings the run leaves out, each with why: one bound to a
  // mode (verify, output, watch) in a run of another, one that --attach
  // does not take.
  std::vector<std::pair<Setting, std::string>> left_out;

  // The arguments as the command line would hold them: a file's
  // baudrate = 230400 as --baudrate=230400, the command line's as written.
  std::vector<std::string> words() const;
};

// Throws RunError (status 2, for standard error, one line) on a fault of a
// file, a file found in a place that may not be trusted, or an unknown
// profile.
// On such a fault `files_ask_for_json`, when given, tells whether the files
// read so far (the one at fault too, as far as its lines show) set json =
// true in [defaults] or a profile asked for, and the command line leaves
// json to them: the run's result line is JSON then.
RunSettings resolve_settings(const RunArguments& command_line, const SettingsPlaces& places,
                             bool* files_ask_for_json = nullptr);

// --show-config: the files read, their profiles, then every option that a
// file may set, in the order of the help, with its value and where it comes
// from (the default, a file and line, the command line). `options` is the
// run's, checked: a value another implies (--reply-gap gives --fast, a
// script the terminal) is shown as the run has it, and a setting left out
// says so.
void print_settings(const RunSettings& settings, const Options& options, std::ostream& out);

}  // namespace qor
