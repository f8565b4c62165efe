#include "settings/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <system_error>

#include "base/run_error.h"
#include "run/operations.h"
#include "run/options.h"
#include "sys/settings_file_text.h"

namespace qor {
namespace {

constexpr std::string_view PROJECT_FILE = "qor-uploader.toml";

struct CommandLine {
  bool help = false;
  bool faulty = false;  // an unknown option, a value left out
  std::vector<std::string> profiles;
  std::optional<std::string> config;
  bool no_config = false;
  std::set<std::string> given;
  std::vector<RunSettings::Given> values;
};

// What the command line names, row by row, without checking a value (the
// parse of the whole run does that): the same table, each row's apply
// replaced by a note of its use, and nothing required (a file may give it).
// A fault stops the reading where it is: a --no-config or --config after it
// is not seen, so no file is read and the run's parse names the fault.
CommandLine read_command_line(std::span<const std::string> args) {
  CommandLine line;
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
      line.values.push_back({name, value ? std::string(*value) : std::string()});
      if (name == "profile") line.profiles.emplace_back(*value);
      if (name == "config") {
        // The run's parse names it: "the file name is empty".
        if (value->empty()) throw UsageError("");
        line.config = std::string(*value);
      }
      if (name == "no-config") line.no_config = true;
    };
    if (row.off)
      row.off = [&line, name] {
        line.given.insert(name);
        line.values.push_back({name, {}, true});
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
  if (start.empty()) return std::nullopt;
  for (std::filesystem::path folder = start;; folder = folder.parent_path()) {
    const std::filesystem::path candidate = folder / PROJECT_FILE;
    if (present(candidate))
      return FilePlace{candidate, folder == start ? std::string(PROJECT_FILE) : candidate.string(),
                       SettingsTrust::owner_checked};
    if (folder == folder.parent_path() || folder.parent_path().empty()) return std::nullopt;
  }
}

std::vector<FilePlace> chosen_files(const CommandLine& line, const SettingsPlaces& places) {
  if (line.no_config) return {};
  if (line.config) return {{*line.config, *line.config, SettingsTrust::any_owner}};
  std::vector<FilePlace> files;
  if (!places.user_file.empty() && present(places.user_file))
    files.push_back({places.user_file, places.user_file.string(), SettingsTrust::owner_checked});
  if (auto project = project_file(places.start_folder)) files.push_back(*project);
  return files;
}

// The file's text, read once (and kept in `texts` before it is checked); a
// file that cannot be read or may not be trusted ends the run.
SettingsFile read_file(const FilePlace& place, std::span<const OptionSpec> table,
                       std::vector<std::string>& texts) {
  const SettingsText read = read_settings_text(place.path, place.trust);
  if (read.untrusted) {
    const std::string path = place.path.string();
    throw RunError(fmt::format("{}: not used: {}; read it with --config {} if it is yours, or "
                               "run with --no-config",
                               path, *read.untrusted, path),
                   FailureKind::usage, MessageStream::error);
  }
  if (read.fault)
    throw RunError(fmt::format("{}: cannot be read: {}", place.name, *read.fault),
                   FailureKind::usage, MessageStream::error);
  texts.push_back(read.text);
  return parse_settings_text(read.text, place.name, table);
}

// Whether the texts set json = true, line by line, so that a text that is
// no TOML is seen as far as it goes: the last json = of [defaults] or of a
// profile in `profiles` counts.
bool set_json(const std::vector<std::string>& texts, const std::vector<std::string>& profiles) {
  static const boost::regex HEADER(R"(^\s*\[\s*([A-Za-z0-9_.-]+)\s*\]\s*(#.*)?$)");
  static const boost::regex JSON(R"(^\s*json\s*=\s*(true|false)\s*(#.*)?$)");
  bool json = false;
  for (const std::string& text : texts) {
    bool counts = false;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      boost::smatch match;
      if (boost::regex_match(line, match, HEADER)) {
        const std::string section = match[1];
        counts = section == "defaults" ||
                 (section.starts_with("profile.") &&
                  std::find(profiles.begin(), profiles.end(), section.substr(8)) != profiles.end());
      } else if (counts && boost::regex_match(line, match, JSON)) {
        json = match[1] == "true";
      }
    }
  }
  return json;
}

// Puts `layer` over `settings`: a key set again takes the place of the old.
void put_over(std::vector<Setting>& settings, const std::vector<Setting>& layer) {
  for (const Setting& setting : layer) {
    auto old = std::find_if(settings.begin(), settings.end(),
                            [&](const Setting& s) { return s.key == setting.key; });
    if (old != settings.end())
      *old = setting;
    else
      settings.push_back(setting);
  }
}

// The files' settings that an option the command line turns off takes away
// besides its own: what implies it.
bool taken_away(const CommandLine& line, const std::string& key) {
  const auto off = [&](std::string_view name) {
    return std::any_of(
        line.values.begin(), line.values.end(),
        [&](const RunSettings::Given& given) { return given.off && given.name == name; });
  };
  if (key == "reply-gap") return off("fast");
  static const std::set<std::string> TERMINAL_ONES{"expect", "send",   "fail", "timeout",
                                                   "script", "attach", "watch"};
  return TERMINAL_ONES.contains(key) && off("terminal");
}

bool given_any(const CommandLine& line, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return line.given.contains(std::string(name)); });
}

// Why the run leaves a file's setting out, as `parsed` (the whole run's
// arguments) stands; nothing when it fits.
std::optional<std::string> misfit(const Setting& setting, const Options& parsed,
                                  const CommandLine& line) {
  const bool attach_refused =
      given_any(line, {"mode", "filename", "execute", "sync", "hex-string"});
  const std::string& key = setting.key;
  if (key == "attach")
    return attach_refused ? std::optional<std::string>(
                                "the command line gives -m, a file, -x, -s or --hex-string")
                          : std::nullopt;
  const bool attach = parsed.attach && (line.given.contains("attach") || !attach_refused);
  if (attach && (key == "mode" || key == "execute" || key == "sync" || key == "hex-string"))
    return "--attach leaves the bootloader alone";
  const Operation* operation = attach ? nullptr : find_operation(parsed.mode);
  const ModeOptions takes = operation ? operation->takes : ModeOptions{};
  if (key == "verify" && !takes.verify) return "it needs mode write (-m write)";
  if (key == "output" && !takes.output) return "it needs mode read (-m read)";
  if (key == "watch" &&
      (!takes.watch || !parsed.filename || !(parsed.terminal || parsed.scripted())))
    return "it needs mode write (-m write), a FILENAME and the terminal (-t)";
  return std::nullopt;
}

// The arguments of the files' settings, for those the command line leaves
// to them.
std::vector<std::string> file_arguments(const std::vector<Setting>& settings) {
  std::vector<std::string> arguments;
  for (const Setting& setting : settings)
    arguments.insert(arguments.end(), setting.arguments.begin(), setting.arguments.end());
  return arguments;
}

}  // namespace

RunSettings resolve_settings(std::span<const std::string> args, const SettingsPlaces& places,
                             bool* files_ask_for_json) {
  RunSettings result;
  result.arguments.assign(args.begin(), args.end());
  const CommandLine line = read_command_line(args);
  result.given = line.given;
  result.given_values = line.values;
  if (line.help || line.faulty) return result;

  const std::vector<FilePlace> places_read = chosen_files(line, places);
  Options scratch;
  bool version_asked = false;
  const std::vector<OptionSpec> table = option_table(scratch, version_asked);
  std::vector<SettingsFile> files;
  std::vector<std::string> texts;
  try {
    for (const FilePlace& place : places_read) files.push_back(read_file(place, table, texts));
  } catch (const RunError&) {
    if (files_ask_for_json)
      *files_ask_for_json = !line.given.contains("json") && set_json(texts, line.profiles);
    throw;
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    const FilePlace& place = places_read[k];
    result.files.push_back(place.name);
    for (const SettingsProfile& profile : files[k].profiles)
      result.profile_names.push_back(profile.name);
  }
  std::sort(result.profile_names.begin(), result.profile_names.end());
  result.profile_names.erase(std::unique(result.profile_names.begin(), result.profile_names.end()),
                             result.profile_names.end());

  for (const SettingsFile& file : files) put_over(result.settings, file.defaults);
  for (const std::string& name : line.profiles) {
    bool found = false;
    for (const SettingsFile& file : files) {
      for (const SettingsProfile& profile : file.profiles) {
        if (profile.name != name) continue;
        put_over(result.settings, profile.settings);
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
    if (files_ask_for_json)
      *files_ask_for_json = !line.given.contains("json") && set_json(texts, line.profiles);
    throw RunError(fmt::format("argument --profile: no profile '{}': {}", name, where),
                   FailureKind::usage, MessageStream::error);
  }

  std::erase_if(result.settings, [&](const Setting& setting) {
    // The command line's script replaces the file's dialogue whole.
    if (setting.key == SCRIPT_KEY && given_any(line, {"expect", "send"})) return true;
    return line.given.contains(setting.key) || taken_away(line, setting.key);
  });

  // What the whole run would be, to leave out what does not fit it; a run
  // that does not parse is left to report its fault.
  std::vector<std::string> arguments = file_arguments(result.settings);
  arguments.insert(arguments.end(), args.begin(), args.end());
  Options parsed;
  std::vector<OptionSpec> parse_table = option_table(parsed, version_asked);
  bool parses = false;
  try {
    parses = parse_arguments(parse_table, arguments, arguments.size() - args.size());
  } catch (const UsageError&) {
  }
  if (parses) {
    std::vector<Setting> fitting;
    for (const Setting& setting : result.settings) {
      if (auto why = misfit(setting, parsed, line))
        result.left_out.emplace_back(setting, *why);
      else
        fitting.push_back(setting);
    }
    result.settings = std::move(fitting);
  }
  arguments = file_arguments(result.settings);
  result.file_arguments = arguments.size();
  arguments.insert(arguments.end(), args.begin(), args.end());
  result.arguments = std::move(arguments);
  return result;
}

void print_settings(const RunSettings& settings, const Options& options, std::ostream& out) {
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
    const bool text = row.kind == OptionKind::Value && row.setting == SettingType::automatic;
    std::string value;
    std::string origin;
    if (settings.given.contains(key)) {
      origin = "command line";
      std::vector<std::string> values;
      bool off = false;
      for (const RunSettings::Given& given : settings.given_values) {
        if (given.name != key) continue;
        if (given.off) {
          values.clear();
          off = true;
          continue;
        }
        off = false;
        values.push_back(row.setting == SettingType::strings || text ? toml_string(given.value)
                                                                     : given.value);
      }
      if (row.kind == OptionKind::Counter)
        value = std::to_string(values.size());
      else if (row.kind == OptionKind::Flag)
        value = off ? "false" : "true";
      else if (off)
        value = "";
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
      if (row.kind == OptionKind::Flag)
        value = "false";
      else if (row.setting == SettingType::strings)
        value = "[]";
      else if (row.default_text != "None")
        value = text ? toml_string(row.default_text) : std::string(row.default_text);
    }
    // What another option implies, as the run has it.
    if (row.kind == OptionKind::Flag && value == "false") {
      const auto set_by = [&](std::string_view name) {
        const std::string option(name);
        return settings.given.contains(option) ||
               std::any_of(settings.settings.begin(), settings.settings.end(),
                           [&](const Setting& s) { return s.key == option; });
      };
      std::optional<std::string_view> cause;
      if (key == "fast" && options.fast && set_by("reply-gap")) cause = "reply-gap";
      if (key == "terminal" && options.terminal)
        for (std::string_view name : {"attach", "expect", "send", "fail", "timeout", "script"})
          if (!cause && set_by(name)) cause = name;
      if (cause) {
        value = "true";
        origin = fmt::format("implied by {}", *cause);
      }
    }
    for (const auto& [setting, why] : settings.left_out)
      if (setting.key == key)
        origin += fmt::format("; left out: {} sets {} = {}, but {}", setting.origin, key,
                              setting.value, why);
    const std::string assignment =
        value.empty() ? fmt::format("# {} (not set)", key) : fmt::format("{} = {}", key, value);
    out << fmt::format("{:<40} # {}\n", assignment, origin);
  }
  for (const Setting& setting : settings.settings)
    if (setting.key == SCRIPT_KEY)
      out << fmt::format("{:<40} # {}\n", fmt::format("{} = {}", SCRIPT_KEY, setting.value),
                         setting.origin);
  out.flush();
}

}  // namespace qor
