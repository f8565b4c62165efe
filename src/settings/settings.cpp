#include "settings/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <set>
#include <span>
#include <system_error>

#include "base/run_error.h"
#include "run/operations.h"
#include "run/options.h"
#include "settings/setting_keys.h"
#include "sys/settings_file_text.h"

namespace qor {
namespace {

constexpr std::string_view PROJECT_FILE = "qor-uploader.toml";

// Whether the command line turns the option off (--no-fast).
bool turned_off(const RunArguments& line, std::string_view name) {
  return std::any_of(line.arguments.begin(), line.arguments.end(),
                     [&](const RunArgument& argument) {
                       return argument.origin.command_line() && argument.use.off &&
                              argument.use.option->long_name == name;
                     });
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

std::vector<FilePlace> chosen_files(const RunArguments& line, const SettingsPlaces& places) {
  if (line.on("no-config")) return {};
  if (const auto config = line.value("config"))
    return {{*config, *config, SettingsTrust::any_owner}};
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
bool taken_away(const RunArguments& line, const std::string& key) {
  const auto off = [&](std::string_view name) { return turned_off(line, name); };
  if (key == "reply-gap") return off("fast");
  static const std::set<std::string> TERMINAL_ONES{"expect", "send",   "fail", "timeout",
                                                   "script", "attach", "watch"};
  return TERMINAL_ONES.contains(key) && off("terminal");
}

bool given_any(const RunArguments& line, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return line.command_line_gives(name); });
}

// Why the run leaves a file's setting out, as `whole` (the whole run's
// arguments) stands; nothing when it fits.
std::optional<std::string> misfit(const Setting& setting, const RunArguments& whole,
                                  const RunArguments& line) {
  const bool attach_refused =
      given_any(line, {"mode", "filename", "execute", "sync", "hex-string"});
  const std::string& key = setting.key;
  if (key == "attach")
    return attach_refused ? std::optional<std::string>(
                                "the command line gives -m, a file, -x, -s or --hex-string")
                          : std::nullopt;
  const bool attach = whole.on("attach") && (line.command_line_gives("attach") || !attach_refused);
  if (attach && (key == "mode" || key == "execute" || key == "sync" || key == "hex-string"))
    return "--attach leaves the bootloader alone";
  const Operation* operation =
      attach ? nullptr : find_operation(parse_mode(whole.value("mode").value_or("")));
  const ModeOptions takes = operation ? operation->takes : ModeOptions{};
  if (key == "verify" && !takes.verify) return "it needs mode write (-m write)";
  if (key == "output" && !takes.output) return "it needs mode read (-m read)";
  const bool terminal = whole.on("terminal") || whole.last("expect") || whole.last("send") ||
                        whole.last("fail") || whole.last("timeout");
  if (key == "watch" && (!takes.watch || !whole.last("filename") || !terminal))
    return "it needs mode write (-m write), a FILENAME and the terminal (-t)";
  return std::nullopt;
}

// The run's arguments: the uses of the files' settings, then the command
// line's.
RunArguments run_arguments(const std::vector<Setting>& settings, const RunArguments& line) {
  RunArguments whole;
  for (const Setting& setting : settings)
    for (const OptionUse& use : setting.uses)
      whole.arguments.push_back({use, {setting.file, setting.profile, setting.line}});
  whole.arguments.insert(whole.arguments.end(), line.arguments.begin(), line.arguments.end());
  whole.fault = line.fault;
  whole.stopped = line.stopped;
  whole.json_after_end = line.json_after_end;
  return whole;
}

}  // namespace

std::vector<std::string> RunSettings::words() const {
  std::vector<std::string> words;
  for (const RunArgument& argument : arguments.arguments)
    words.insert(words.end(), argument.use.words.begin(), argument.use.words.end());
  return words;
}

RunSettings resolve_settings(const RunArguments& line, const SettingsPlaces& places,
                             bool* files_ask_for_json) {
  RunSettings result;
  result.arguments = line;
  // A --config of no name is the run's to refuse ("the file name is empty").
  const auto config = line.value("config");
  if (line.stopped || line.fault || (config && config->empty())) return result;

  const std::vector<std::string> profiles = line.values("profile");
  const std::vector<FilePlace> places_read = chosen_files(line, places);
  const std::span<const OptionSpec> table = option_table();
  std::vector<SettingsFile> files;
  std::vector<std::string> texts;
  try {
    for (const FilePlace& place : places_read) files.push_back(read_file(place, table, texts));
  } catch (const RunError&) {
    if (files_ask_for_json)
      *files_ask_for_json = !line.command_line_gives("json") && set_json(texts, profiles);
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
  for (const std::string& name : profiles) {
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
      *files_ask_for_json = !line.command_line_gives("json") && set_json(texts, profiles);
    throw RunError(fmt::format("argument --profile: no profile '{}': {}", name, where),
                   FailureKind::usage, MessageStream::error);
  }

  std::erase_if(result.settings, [&](const Setting& setting) {
    // The command line's script replaces the file's dialogue whole.
    if (setting.key == SCRIPT_KEY && given_any(line, {"expect", "send"})) return true;
    return line.command_line_gives(setting.key) || taken_away(line, setting.key);
  });

  // What the whole run would be, to leave out what does not fit it.
  const RunArguments whole = run_arguments(result.settings, line);
  std::vector<Setting> fitting;
  for (const Setting& setting : result.settings) {
    if (auto why = misfit(setting, whole, line))
      result.left_out.emplace_back(setting, *why);
    else
      fitting.push_back(setting);
  }
  result.settings = std::move(fitting);
  result.arguments = run_arguments(result.settings, line);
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
  const RunArguments& arguments = settings.arguments;
  for (const OptionSpec& row : option_table()) {
    if (row.kind == OptionKind::Help || row.kind == OptionKind::Positional ||
        setting_key(row.long_name).type == SettingType::command_line_only)
      continue;
    const std::string key(row.long_name);
    const bool text =
        row.kind == OptionKind::Value && setting_key(row.long_name).type == SettingType::automatic;
    std::string value;
    std::string origin;
    if (arguments.command_line_gives(key)) {
      origin = "command line";
      std::vector<std::string> values;
      bool off = false;
      for (const RunArgument& argument : arguments.arguments) {
        if (!argument.origin.command_line() || argument.use.option != &row) continue;
        if (argument.use.off) {
          values.clear();
          off = true;
          continue;
        }
        off = false;
        const std::string given = argument.use.value.value_or("");
        values.push_back(setting_key(row.long_name).type == SettingType::strings || text
                             ? toml_string(given)
                             : given);
      }
      if (row.kind == OptionKind::Counter)
        value = std::to_string(values.size());
      else if (row.kind == OptionKind::Flag)
        value = off ? "false" : "true";
      else if (off)
        value = "";
      else if (setting_key(row.long_name).type == SettingType::strings)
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
      else if (setting_key(row.long_name).type == SettingType::strings)
        value = "[]";
      else if (row.default_text != "None")
        value = text ? toml_string(row.default_text) : std::string(row.default_text);
    }
    // What another option implies, as the run has it.
    if (row.kind == OptionKind::Flag && value == "false") {
      const auto set_by = [&](std::string_view name) {
        const std::string option(name);
        return arguments.command_line_gives(option) ||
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
