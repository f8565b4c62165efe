/*
 * Works out which settings files apply and merges them under the command line. A first, tolerant
 * reading of the arguments finds the options that steer the choice of files; the chosen files are
 * then read, layered into one list of settings and turned into arguments placed before the user's
 * own. resolve_settings does this and leaves its findings in RunSettings, from which
 * print_settings later shows each option's value and origin without reading a file again.
 */
#include "cli/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/run_error.h"
#include "cli/options.h"
#include "port/settings_file_text.h"

namespace qor {
namespace {

constexpr std::string_view PROJECT_FILE = "qor-uploader.toml";

// What the first reading of the arguments found. After a fault it holds just the uses noted before
// it.
struct CommandLine {
  bool help = false;
  bool faulty = false;  // an unknown option, a value left out
  std::vector<std::string> profiles;
  std::optional<std::string> config;
  bool no_config = false;
  std::set<std::string> given;
  // One entry for each use, in order and with repeats, where `given` holds a name once; an option
  // used without a value is noted with an empty string.
  std::vector<std::pair<std::string, std::string>> values;
};

// What the command line names, row by row, without checking a value (the
// parse of the whole run does that): the same table, each row's apply
// replaced by a note of its use, and nothing required (a file may give it).
// A fault stops the reading where it is: a --no-config or --config after it
// is not seen, so no file is read and the run's parse names the fault.
CommandLine read_command_line(std::span<const std::string> args) {
  CommandLine line;
  // The table is built around an Options, but with each row's apply replaced below, the notes go
  // to `line` instead.
  Options scratch;
  bool version_asked = false;
  std::vector<OptionSpec> table = option_table(scratch, version_asked);
  for (OptionSpec& row : table) {
    const std::string name(row.long_name);
    const bool help = row.kind == OptionKind::Help;
    row.required = false;
    row.apply = [&line, name, help](std::optional<std::string_view> value) {
      if (help) line.help = true;
      line.given.insert(name);
      line.values.emplace_back(name, value ? std::string(*value) : std::string());
      // Profiles add up, while a later --config replaces an earlier one. Both lines dereference
      // the value unchecked, so the table must keep these two options as ones that require a
      // value.
      if (name == "profile") line.profiles.emplace_back(*value);
      if (name == "config") line.config = std::string(*value);
      if (name == "no-config") line.no_config = true;
    };
  }
  try {
    parse_arguments(table, args);
  } catch (const UsageError&) {
    line.faulty = true;
  }
  return line;
}

// Whether something is at `path`, whatever it is: a folder or a dangling
// link where a settings file is looked for is a fault to report, not a
// reason to look further.
bool present(const std::filesystem::path& path) {
  // symlink_status looks at the link itself, so a dangling link counts as present. With the error
  // code passed in, a missing path gives false instead of an exception.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

struct FilePlace {
  std::filesystem::path path;
  std::string name;
  SettingsTrust trust;
};

// The project file: in the start folder, shown by its name alone, or in its
// nearest parent, shown by its whole path.
std::optional<FilePlace> project_file(const std::filesystem::path& start) {
  // With an empty start, the candidate below would be the bare file name, which means the current
  // directory.
  if (start.empty()) return std::nullopt;
  for (std::filesystem::path folder = start;; folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / PROJECT_FILE;
    if (present(candidate))
      return FilePlace{candidate, folder == start ? std::string(PROJECT_FILE) : candidate.string(),
                       SettingsTrust::owner_checked};
    // The root is its own parent, and a relative path of one name has an empty parent; either ends
    // the climb. From /home/a the folders tried are /home/a, /home and /.
    if (folder == folder.parent_path() || folder.parent_path().empty()) return std::nullopt;
  }
}

// The order of the result is the order of layering: the project file comes last and so wins over
// the user's file.
std::vector<FilePlace> chosen_files(const CommandLine& line, const SettingsPlaces& places) {
  // Tested first, so --no-config wins when --config is given too.
  if (line.no_config) return {};
  // Not tested with present(): a named file that is missing goes on to read_file instead of being
  // passed over.
  if (line.config) return {{*line.config, *line.config, SettingsTrust::any_owner}};
  std::vector<FilePlace> files;
  if (!places.user_file.empty() && present(places.user_file))
    files.push_back({places.user_file, places.user_file.string(), SettingsTrust::owner_checked});
  if (auto project = project_file(places.start_folder)) files.push_back(*project);
  return files;
}

// The file's text, read once; a file that cannot be read or may not be
// trusted ends the run.
SettingsFile read_file(const FilePlace& place, std::span<const OptionSpec> table) {
  const SettingsText read = read_settings_text(place.path, place.trust);
  if (read.untrusted) {
    // The message gives the path and not the display name, which for a project file in the start
    // folder is the bare file name.
    const std::string path = place.path.string();
    throw RunError(fmt::format("{}: not used: {}; read it with --config {} if it is yours, or "
                               "run with --no-config",
                               path, *read.untrusted, path),
                   2, MessageStream::error);
  }
  if (read.fault)
    throw RunError(fmt::format("{}: cannot be read: {}", place.name, *read.fault), 2,
                   MessageStream::error);
  return parse_settings_text(read.text, place.name, table);
}

// Puts `layer` over `settings`: a key set again takes the place of the old.
void put_over(std::vector<Setting>& settings, const std::vector<Setting>& layer) {
  for (const Setting& setting : layer) {
    // A replaced setting keeps its old position and a new key goes to the end: b=3, c=4 put over
    // a=1, b=2 gives a=1, b=3, c=4.
    auto old = std::find_if(settings.begin(), settings.end(),
                            [&](const Setting& s) { return s.key == setting.key; });
    if (old != settings.end())
      *old = setting;
    else
      settings.push_back(setting);
  }
}

}  // namespace

RunSettings resolve_settings(std::span<const std::string> args, const SettingsPlaces& places) {
  RunSettings result;
  // Set before anything can return early, so that a help request or a faulty command line leaves
  // the arguments as given, with file_arguments still 0.
  result.arguments.assign(args.begin(), args.end());
  const CommandLine line = read_command_line(args);
  result.given = line.given;
  result.given_values = line.values;
  if (line.help || line.faulty) return result;

  const std::vector<FilePlace> places_read = chosen_files(line, places);
  Options scratch;
  bool version_asked = false;
  const std::vector<OptionSpec> table = option_table(scratch, version_asked);
  // The parsed files are kept because layering needs them together: the defaults of the last file
  // go in before a profile of the first.
  std::vector<SettingsFile> files;
  for (const FilePlace& place : places_read) {
    files.push_back(read_file(place, table));
    result.files.push_back(place.name);
    for (const SettingsProfile& profile : files.back().profiles)
      result.profile_names.push_back(profile.name);
  }
  // The same profile may stand in both files; std::unique drops adjacent duplicates alone, hence
  // the sort first.
  std::sort(result.profile_names.begin(), result.profile_names.end());
  result.profile_names.erase(std::unique(result.profile_names.begin(), result.profile_names.end()),
                             result.profile_names.end());

  for (const SettingsFile& file : files) put_over(result.settings, file.defaults);
  // The order of --profile decides before the order of the files. With profiles a and b in both
  // files, the layers are the user's a, the project's a, the user's b, the project's b.
  for (const std::string& name : line.profiles) {
    bool found = false;
    for (const SettingsFile& file : files) {
      for (const SettingsProfile& profile : file.profiles) {
        if (profile.name != name) continue;
        put_over(result.settings, profile.settings);
        // The search goes on after a match, so that a later file's profile of the same name is
        // layered too.
        found = true;
      }
    }
    if (found) continue;
    std::string where = "no settings file was read";
    if (!result.files.empty()) {
      where = "none in ";
      for (const std::string& file : result.files)
        where += fmt::format("{}{}", file == result.files.front() ? "" : ", ", file);
    }
    throw RunError(fmt::format("argument --profile: no profile '{}': {}", name, where), 2,
                   MessageStream::error);
  }

  std::vector<std::string> arguments;
  // A key given on the command line is left out whole: if the files set a and b and the user gives
  // a, just b's arguments go in.
  for (const Setting& setting : result.settings)
    if (!line.given.contains(setting.key))
      arguments.insert(arguments.end(), setting.arguments.begin(), setting.arguments.end());
  // Taken before the user's arguments are appended, since it marks where they begin. It counts
  // argument strings, not settings: one setting may add several.
  result.file_arguments = arguments.size();
  arguments.insert(arguments.end(), args.begin(), args.end());
  result.arguments = std::move(arguments);
  return result;
}

void print_settings(const RunSettings& settings, std::ostream& out) {
  const auto joined = [](const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items)
      text += fmt::format("{}{}", text.empty() ? "" : separator, item);
    return text;
  };
  out << fmt::format("# files read: {}\n",
                     settings.files.empty() ? "none" : joined(settings.files, ", "));
  out << fmt::format("# profiles:{}{}\n", settings.profile_names.empty() ? "" : " ",
                     joined(settings.profile_names, " "));
  Options scratch;
  bool version_asked = false;
  for (const OptionSpec& row : option_table(scratch, version_asked)) {
    if (row.kind == OptionKind::Help || row.kind == OptionKind::Positional ||
        row.setting == SettingType::command_line_only)
      continue;
    const std::string key(row.long_name);
    // Marks values that are written as quoted TOML strings; the others are printed as they stand.
    const bool text = row.kind == OptionKind::Value && row.setting == SettingType::automatic;
    std::string value;
    std::string origin;
    // Must be tested before the files' settings, because settings.settings still holds a key that
    // the command line overrides.
    if (settings.given.contains(key)) {
      origin = "command line";
      std::vector<std::string> values;
      for (const auto& [name, given] : settings.given_values)
        if (name == key)
          values.push_back(row.setting == SettingType::strings || text ? toml_string(given)
                                                                       : given);
      // A counter shows its number of uses, a list shows its values together, and otherwise the
      // last use counts. values.back() relies on read_command_line noting each name in `given` and
      // `given_values` together, so the list is not empty here.
      if (row.kind == OptionKind::Flag)
        value = "true";
      else if (row.kind == OptionKind::Counter)
        value = std::to_string(values.size());
      else if (row.setting == SettingType::strings)
        value = fmt::format("[{}]", joined(values, ", "));
      else if (row.kind == OptionKind::OptionalValue && values.back().empty())
        value = "true";
      else
        value = values.back();
    } else if (auto setting = std::find_if(settings.settings.begin(), settings.settings.end(),
                                           [&](const Setting& s) { return s.key == key; });
               setting != settings.settings.end()) {
      value = setting->value;
      origin = setting->origin;
    } else {
      origin = "default";
      // A default text of "None" leaves the value empty, which is printed below as not set.
      if (row.kind == OptionKind::Flag)
        value = "false";
      else if (row.setting == SettingType::strings)
        value = "[]";
      else if (row.default_text != "None")
        value = text ? toml_string(row.default_text) : std::string(row.default_text);
    }
    const std::string assignment =
        value.empty() ? fmt::format("# {} (not set)", key) : fmt::format("{} = {}", key, value);
    // Padding to 40 columns lines up the origins; a longer assignment is not cut and pushes its
    // origin to the right.
    out << fmt::format("{:<40} # {}\n", assignment, origin);
  }
  out.flush();
}

}  // namespace qor
