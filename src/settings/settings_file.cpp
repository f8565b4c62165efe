#include "settings/settings_file.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>

#include "base/run_error.h"
#include "settings/setting_keys.h"

namespace qor {
namespace {

// The message on one line: a control character from the file (a parser's
// message may quote the text it met, line end and all) is shown escaped.
std::string one_line(std::string_view message) {
  std::string line;
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else if (c == '\t')
      line += "\\t";
    else if (byte < 0x20 || byte == 0x7F)
      line += fmt::format("\\x{:02x}", byte);
    else
      line += c;
  }
  return line;
}

[[noreturn]] void refuse(const std::string& file, std::size_t line, std::string_view message) {
  throw RunError(fmt::format("{}:{}: {}", file, line, one_line(message)), FailureKind::usage,
                 MessageStream::error);
}

std::size_t line_of(const toml::node& node) { return node.source().begin.line; }

// "a string", "an integer": what a value is, for the messages.
std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    default:
      return "no value";
  }
}

}  // namespace

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

// What a key's option takes in a file, for the messages.
std::string_view expected_type(const OptionSpec& row) {
  switch (setting_key(row.long_name).type) {
    case SettingType::integer:
      return "an integer";
    case SettingType::number:
      return "a number of seconds";
    case SettingType::strings:
      return "a string or an array of strings";
    default:
      break;
  }
  switch (row.kind) {
    case OptionKind::Flag:
      return "true or false";
    case OptionKind::Counter:
      return "an integer (how many times)";
    case OptionKind::OptionalValue:
      return "an integer, or true for the option without a value";
    default:
      return "a string";
  }
}

class FileReader {
 public:
  FileReader(const std::string& name, std::string_view text, std::span<const OptionSpec> table)
      : name_(name), text_(text), table_(table) {}

  SettingsFile read(const toml::table& root) {
    SettingsFile file{name_, {}, {}};
    for (auto&& [key, node] : root) {
      const std::string section(key.str());
      if (node.is_array_of_tables() && (section == "defaults" || section == "profile")) {
        refuse(name_, line_of(node),
               fmt::format("[[{}]] is an array of tables, where a table is expected: write "
                           "[{}]",
                           section, section == "defaults" ? "defaults" : "profile.NAME"));
      } else if (section == "defaults" && node.is_table()) {
        file.defaults = settings(*node.as_table(), {});
      } else if (section == "profile" && node.is_table()) {
        for (auto&& [profile, body] : *node.as_table()) {
          if (body.is_array_of_tables())
            refuse(name_, line_of(body),
                   fmt::format("[[profile.{}]] is an array of tables, where a table is "
                               "expected: write [profile.{}]",
                               profile.str(), profile.str()));
          if (!body.is_table())
            refuse(name_, line_of(body),
                   fmt::format("profile.{} is {}, not a section [profile.{}]", profile.str(),
                               type_name(body), profile.str()));
          const std::string name(profile.str());
          file.profiles.push_back({name, settings(*body.as_table(), name)});
        }
      } else if (node.is_table() || section == "defaults" || section == "profile") {
        refuse(name_, line_of(node),
               fmt::format("unknown section '{}': a settings file has [defaults] and "
                           "[profile.NAME]",
                           section));
      } else {
        refuse(name_, line_of(node),
               fmt::format("'{}' is outside the sections: put it under [defaults] or "
                           "[profile.NAME]",
                           section));
      }
    }
    return file;
  }

 private:
  std::vector<Setting> settings(const toml::table& section, const std::string& profile) {
    std::vector<Setting> result;
    for (auto&& [key, node] : section) {
      result.push_back(setting(std::string(key.str()), node));
      result.back().profile = profile;
    }
    // The order of the file: it is the order of the arguments too, which
    // --expect and --send keep.
    std::stable_sort(result.begin(), result.end(),
                     [](const Setting& a, const Setting& b) { return a.line < b.line; });
    return result;
  }

  const OptionSpec* row(std::string_view key) const {
    for (const OptionSpec& option : table_)
      if (option.long_name == key) return &option;
    return nullptr;
  }

  // script = [{expect = "login:"}, {send = "root\r"}, ...]: the terminal's
  // dialogue in its order, each step one --expect or --send.
  Setting script(const toml::node& node) {
    const std::size_t line = line_of(node);
    Setting result{
        std::string(SCRIPT_KEY), {}, {}, fmt::format("{}:{}", name_, line), line, name_, {}};
    const auto refuse_step = [&](const toml::node& step) {
      refuse(name_, line_of(step),
             fmt::format("'{}' takes an array of steps, each {{expect = \"REGEX\"}} or "
                         "{{send = \"TEXT\"}}, not {}",
                         SCRIPT_KEY, type_name(step)));
    };
    if (!node.is_array()) refuse_step(node);
    std::string shown;
    for (const toml::node& step : *node.as_array()) {
      const toml::table* table = step.as_table();
      if (!table || table->size() != 1) refuse_step(step);
      for (auto&& [kind, text] : *table) {
        const OptionSpec* option =
            kind.str() == "expect" || kind.str() == "send" ? row(kind.str()) : nullptr;
        if (!option)
          refuse(name_, line_of(step),
                 fmt::format("a step of '{}' is expect or send, not '{}'", SCRIPT_KEY, kind.str()));
        if (!text.is_string())
          refuse(name_, line_of(text),
                 fmt::format("'{}' in '{}' takes a string, not {}", kind.str(), SCRIPT_KEY,
                             type_name(text)));
        const std::string& value = text.as_string()->get();
        check(*option, value, line_of(text));
        result.uses.push_back({option, value, false, {fmt::format("--{}={}", kind.str(), value)}});
        shown +=
            fmt::format("{}{{{} = {}}}", shown.empty() ? "" : ", ", kind.str(), toml_string(value));
      }
    }
    result.value = fmt::format("[{}]", shown);
    return result;
  }

  Setting setting(const std::string& key, const toml::node& node) {
    if (key == SCRIPT_KEY) return script(node);
    const std::size_t line = line_of(node);
    const OptionSpec* option = row(key);
    if (!option) refuse(name_, line, fmt::format("unknown setting '{}'", key));
    if (option->kind == OptionKind::Help || option->kind == OptionKind::Positional ||
        setting_key(option->long_name).type == SettingType::command_line_only)
      refuse(
          name_, line,
          fmt::format("'{}' can only be given on the command line, not in a settings file", key));
    Setting result{key, {}, {}, fmt::format("{}:{}", name_, line), line, name_, {}};
    const auto wrong_type = [&](const toml::node& value) {
      refuse(name_, line_of(value),
             fmt::format("'{}' takes {}, not {}", key, expected_type(*option), type_name(value)));
    };
    const std::string argument = fmt::format("--{}", key);
    // One value: checked by the option's row, then an argument.
    const auto take = [&](const toml::node& value, const std::string& text) {
      check(*option, text, line_of(value), value.is_number() ? written(value) : std::string());
      result.uses.push_back({option, text, false, {fmt::format("{}={}", argument, text)}});
    };

    if (option->kind == OptionKind::Flag) {
      if (!node.is_boolean()) wrong_type(node);
      const bool on = node.as_boolean()->get();
      if (on) {
        check(*option, std::nullopt, line);
        result.uses.push_back({option, std::nullopt, false, {argument}});
      }
      result.value = on ? "true" : "false";
    } else if (option->kind == OptionKind::Counter) {
      if (!node.is_integer()) wrong_type(node);
      const std::int64_t count = node.as_integer()->get();
      // As many as anyone types: a count beyond that is a slip.
      if (count < 0 || count > 100)
        refuse(name_, line,
               fmt::format("argument {}: not from 0 to 100: '{}'", option_display_name(*option),
                           written(node)));
      for (std::int64_t i = 0; i < count; ++i) {
        check(*option, std::nullopt, line);
        result.uses.push_back({option, std::nullopt, false, {argument}});
      }
      result.value = std::to_string(count);
    } else if (option->kind == OptionKind::OptionalValue) {
      if (node.is_boolean()) {
        if (node.as_boolean()->get()) {
          check(*option, std::nullopt, line);
          result.uses.push_back({option, std::nullopt, false, {argument}});
        }
        result.value = node.as_boolean()->get() ? "true" : "false";
      } else if (node.is_integer()) {
        result.value = std::to_string(node.as_integer()->get());
        take(node, result.value);
      } else {
        wrong_type(node);
      }
    } else if (setting_key(option->long_name).type == SettingType::integer) {
      if (!node.is_integer()) wrong_type(node);
      result.value = std::to_string(node.as_integer()->get());
      take(node, result.value);
    } else if (setting_key(option->long_name).type == SettingType::number) {
      if (node.is_integer())
        result.value = std::to_string(node.as_integer()->get());
      else if (node.is_floating_point())
        result.value = fmt::format("{}", node.as_floating_point()->get());
      else
        wrong_type(node);
      take(node, result.value);
    } else if (setting_key(option->long_name).type == SettingType::strings && node.is_array()) {
      std::string shown;
      for (const toml::node& element : *node.as_array()) {
        if (!element.is_string()) wrong_type(element);
        const std::string& text = element.as_string()->get();
        take(element, text);
        shown += fmt::format("{}{}", shown.empty() ? "" : ", ", toml_string(text));
      }
      result.value = fmt::format("[{}]", shown);
    } else {
      if (!node.is_string()) wrong_type(node);
      const std::string& text = node.as_string()->get();
      take(node, text);
      result.value = setting_key(option->long_name).type == SettingType::strings
                         ? fmt::format("[{}]", toml_string(text))
                         : toml_string(text);
    }
    return result;
  }

  // The option's own check of one value, its message put after the file and
  // line.
  // A number's value is quoted as the file writes it (`as_written`), not as
  // converted.
  void check(const OptionSpec& option, std::optional<std::string_view> value, std::size_t line,
             const std::string& as_written = {}) const {
    try {
      check_value(option, value);
    } catch (const UsageError& error) {
      std::string message = error.what();
      if (value && !as_written.empty() && as_written != *value) {
        const std::string quoted = fmt::format("'{}'", *value);
        if (auto at = message.rfind(quoted); at != std::string::npos)
          message.replace(at, quoted.size(), fmt::format("'{}'", as_written));
      }
      refuse(name_, line, message);
    }
  }

  void check_value(const OptionSpec& option, std::optional<std::string_view> value) const {
    apply_option(option, value);
    const SettingKey& key = setting_key(option.long_name);
    if (!key.check || !value) return;
    try {
      key.check(*value);
    } catch (const UsageError& error) {
      throw UsageError(fmt::format("argument {}: {}", option_display_name(option), error.what()));
    }
  }

  // A value as the file writes it (1e15, 0x10, 1_000), for the messages.
  std::string written(const toml::node& node) const {
    const toml::source_region& region = node.source();
    if (region.begin.line == 0 || region.end.line != region.begin.line) return {};
    std::size_t at = 0;
    for (std::size_t line = 1; line < region.begin.line; ++line) {
      at = text_.find('\n', at);
      if (at == std::string_view::npos) return {};
      ++at;
    }
    // Columns count characters: skip the bytes that continue one.
    const auto offset = [&](std::size_t column) {
      std::size_t byte = at;
      for (std::size_t c = 1; c < column && byte < text_.size(); ++c) {
        ++byte;
        while (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xC0) == 0x80)
          ++byte;
      }
      return byte;
    };
    const std::size_t begin = offset(region.begin.column);
    const std::size_t end = offset(region.end.column);
    if (end <= begin) return {};
    return std::string(text_.substr(begin, end - begin));
  }

  const std::string& name_;
  std::string_view text_;
  std::span<const OptionSpec> table_;
};

}  // namespace

SettingsFile parse_settings_text(std::string_view text, const std::string& name,
                                 std::span<const OptionSpec> table) {
  toml::table root;
  try {
    root = toml::parse(text, name);
  } catch (const toml::parse_error& error) {
    refuse(name, error.source().begin.line, error.description());
  }
  return FileReader(name, text, table).read(root);
}

}  // namespace qor
