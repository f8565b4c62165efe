// One settings file: a TOML file whose keys are the long names of the
// options. `[defaults]` holds the settings of every run, each
// `[profile.NAME]` those that --profile NAME puts over them. Each value is
// turned into the uses of its option the command line would make
// (baudrate = 230400 is --baudrate=230400, fast = true is --fast, fast =
// false is none, filter = ["colorize", "debug"] is two --filter=) and
// checked by the option's own row, so that a value the command line would
// refuse is refused with the same message.
//
// A fault ends the run: a RunError with status 2 whose one line names the
// file and the line ("qor-uploader.toml:7: argument -b/--baudrate: ..."), for
// standard error: a text that is no TOML, a key outside the sections, an unknown section or key, an
// option of the command line only, a value of the wrong type or one its option refuses.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cmdline/option_table.h"

namespace qor {

// The key of the terminal's dialogue, the one key that is no option:
// script = [{expect = "login:"}, {send = "root\r"}, {expect = "# "}] is
// --expect=login: --send=root<CR> --expect=#<space>, in that order (the keys
// expect and send of one section are all their patterns, then all their
// texts: their order is not the dialogue's).
inline constexpr std::string_view SCRIPT_KEY = "script";

// One key of a section.
struct Setting {
  std::string key;              // the option's long name
  std::vector<OptionUse> uses;  // as the command line would make them, words and all
  std::string value;            // as TOML writes it: 230400, "LF", ["a", "b"]
  std::string origin;           // "qor-uploader.toml:7"
  std::size_t line = 0;
  std::string file;     // as messages show it: "qor-uploader.toml"
  std::string profile;  // the NAME of [profile.NAME]; empty in [defaults]
};

struct SettingsProfile {
  std::string name;
  std::vector<Setting> settings;
};

struct SettingsFile {
  std::string name;  // as messages show it
  std::vector<Setting> defaults;
  std::vector<SettingsProfile> profiles;  // in the order of their names
};

// `text` as a TOML basic string: "LF", with \" \\ and \uXXXX escapes.
std::string toml_string(std::string_view text);

// Checks a file's text, the file shown as `name`. `table` is the option table
// (option_table()): each value is checked by its row's apply, which stores
// into the record that apply_arguments() makes anew, and by its key's check
// (settings/setting_keys.h). The uses made point into `table`.
SettingsFile parse_settings_text(std::string_view text, const std::string& name,
                                 std::span<const OptionSpec> table);

}  // namespace qor
