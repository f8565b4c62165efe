#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "cmdline/option_table.h"

namespace qor {
namespace {

constexpr std::size_t USAGE_WIDTH = 80;
constexpr std::size_t HELP_COLUMN = 24;

// "-b BAUDRATE", "--sync [SYNC]", "[FILENAME]": an option as the usage shows it.
std::string usage_item(const OptionSpec& option) {
  std::string name = option.short_name != '\0' ? fmt::format("-{}", option.short_name)
                                               : fmt::format("--{}", option.long_name);
  std::string item;
  switch (option.kind) {
    case OptionKind::Positional:
      item = std::string(option.metavar);
      break;
    case OptionKind::Value:
      item = fmt::format("{} {}", name, option.metavar);
      break;
    case OptionKind::OptionalValue:
      item = fmt::format("{} [{}]", name, option.metavar);
      break;
    default:
      item = name;
      break;
  }
  return option.required ? item : fmt::format("[{}]", item);
}

// "-b, --baudrate BAUDRATE": an option as its help entry shows it.
std::string help_invocation(const OptionSpec& option) {
  if (option.kind == OptionKind::Positional) return std::string(option.metavar);
  std::string names;
  if (option.short_name != '\0') names = fmt::format("-{}", option.short_name);
  if (!option.long_name.empty())
    names += fmt::format("{}--{}", names.empty() ? "" : ", ", option.long_name);
  if (option.kind == OptionKind::Value) names += fmt::format(" {}", option.metavar);
  if (option.kind == OptionKind::OptionalValue) names += fmt::format(" [{}]", option.metavar);
  return names;
}

std::string expand_default(std::string_view help, std::string_view default_text) {
  static constexpr std::string_view MARK = "%(default)s";
  std::string text;
  for (auto at = help.find(MARK); at != std::string_view::npos; at = help.find(MARK)) {
    text += help.substr(0, at);
    text += default_text;
    help.remove_prefix(at + MARK.size());
  }
  return text + std::string(help);
}

// The help text beside the invocation, its own line breaks kept.
std::string help_entry(const OptionSpec& option) {
  std::string invocation = "  " + help_invocation(option);
  std::string entry = invocation;
  if (invocation.size() + 2 <= HELP_COLUMN)
    entry.append(HELP_COLUMN - invocation.size(), ' ');
  else
    entry += "\n" + std::string(HELP_COLUMN, ' ');
  std::string text = expand_default(option.help, option.default_text);
  for (char c : text) {
    entry += c;
    if (c == '\n') entry.append(HELP_COLUMN, ' ');
  }
  return entry + "\n";
}

}  // namespace

std::string format_usage(std::string_view program, std::span<const OptionSpec> table) {
  std::string head = fmt::format("usage: {} ", program);
  std::vector<std::string> items;
  for (const OptionSpec& option : table)
    if (option.kind != OptionKind::Positional) items.push_back(usage_item(option));
  for (const OptionSpec& option : table)
    if (option.kind == OptionKind::Positional) items.push_back(usage_item(option));
  std::string usage = head;
  std::size_t column = head.size();
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0 && column + 1 + items[k].size() > USAGE_WIDTH) {
      usage += "\n" + std::string(head.size(), ' ');
      column = head.size();
    } else if (k > 0) {
      usage += ' ';
      ++column;
    }
    usage += items[k];
    column += items[k].size();
  }
  return usage + "\n";
}

std::string format_help(std::string_view program, std::string_view description,
                        std::span<const OptionSpec> table, std::string_view epilog) {
  std::string help = format_usage(program, table);
  help += fmt::format("\n{}\n", description);
  std::vector<std::string_view> groups;
  for (const OptionSpec& option : table)
    if (std::find(groups.begin(), groups.end(), option.group) == groups.end())
      groups.push_back(option.group);
  for (std::string_view group : groups) {
    help += fmt::format("\n{}:\n", group);
    for (const OptionSpec& option : table)
      if (option.group == group) help += help_entry(option) + std::string(option.help_after);
  }
  return help + fmt::format("\n{}\n", epilog);
}

}  // namespace qor
