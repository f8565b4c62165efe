// What a settings file may say of each option: the key is the option's long
// name, and the value's type follows the option's kind unless a row here
// says otherwise; a row may add a check of the value besides the option's
// own (run/options.h), and may keep the option to the command line.
//
// `automatic`: a flag takes a boolean, a counter an integer (how many
// times), a value a string, an optional value an integer or true (given
// bare); help rows and positionals are never keys.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace qor {

enum class SettingType {
  automatic,
  integer,            // a value that is a whole number
  number,             // a value that is a number of seconds: integer or float
  strings,            // a repeatable value: a string or an array of strings
  command_line_only,  // refused as a key
};

struct SettingKey {
  std::string_view key;  // the option's long name
  SettingType type = SettingType::automatic;
  // What a file's value must pass besides the option's apply: what the run
  // checks of the command line's only when it needs the value, or not at
  // all, is checked of a file's when the file is read. Throws UsageError.
  std::function<void(std::string_view value)> check{};
};

// Every row that says more than `automatic`, each naming an option of the
// option table by its long name.
const std::vector<SettingKey>& setting_keys();

// The row of the option of that long name; one of type automatic and no
// check for an option the table does not name.
const SettingKey& setting_key(std::string_view key);

}  // namespace qor
