/*
 * Builds the usage and help texts from a table of option specs and returns them as strings.
 * format_help() opens with the result of format_usage(), then lists the entries group by group.
 * Each part renders an option in its own way, through usage_item() or help_entry(), and both
 * follow the table's order among options of the same sort.
 */
#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "cli/option_table.h"

namespace qor {
namespace {

constexpr std::size_t USAGE_WIDTH = 80;
constexpr std::size_t HELP_COLUMN = 24;

// "-b BAUDRATE", "--sync [SYNC]", "[FILENAME]": an option as the usage shows it.
std::string usage_item(const OptionSpec& spec) {
  std::string name = spec.short_name != '\0' ? fmt::format("-{}", spec.short_name)
                                             : fmt::format("--{}", spec.long_name);
  std::string item;
  switch (spec.kind) {
    case OptionKind::Positional:
      item = std::string(spec.metavar);
      break;
    case OptionKind::Value:
      item = fmt::format("{} {}", name, spec.metavar);
      break;
    case OptionKind::OptionalValue:
      item = fmt::format("{} [{}]", name, spec.metavar);
      break;
    default:
      item = name;
      break;
  }
  return spec.required ? item : fmt::format("[{}]", item);
}

// "-b, --baudrate BAUDRATE": an option as its help entry shows it.
std::string help_invocation(const OptionSpec& spec) {
  if (spec.kind == OptionKind::Positional) return std::string(spec.metavar);
  std::string names;
  if (spec.short_name != '\0') names = fmt::format("-{}", spec.short_name);
  if (!spec.long_name.empty())
    names += fmt::format("{}--{}", names.empty() ? "" : ", ", spec.long_name);
  if (spec.kind == OptionKind::Value) names += fmt::format(" {}", spec.metavar);
  if (spec.kind == OptionKind::OptionalValue) names += fmt::format(" [{}]", spec.metavar);
  return names;
}

std::string expand_default(std::string_view help, std::string_view default_text) {
  static constexpr std::string_view MARK = "%(default)s";
  std::string text;
  // Each round cuts `help` past the mark and searches only the rest, so a default text that itself
  // holds the mark is not expanded again.
  for (auto at = help.find(MARK); at != std::string_view::npos; at = help.find(MARK)) {
    text += help.substr(0, at);
    text += default_text;
    help.remove_prefix(at + MARK.size());
  }
  return text + std::string(help);
}

// The help text beside the invocation, its own line breaks kept.
std::string help_entry(const OptionSpec& spec) {
  std::string invocation = "  " + help_invocation(spec);
  std::string entry = invocation;
  // At least two spaces must part the invocation from its text. "  -b, --baudrate BAUDRATE" is 25
  // wide, so its text starts on the next line; a width of 22 still fits.
  if (invocation.size() + 2 <= HELP_COLUMN)
    entry.append(HELP_COLUMN - invocation.size(), ' ');
  else
    entry += "\n" + std::string(HELP_COLUMN, ' ');
  std::string text = expand_default(spec.help, spec.default_text);
  for (char c : text) {
    entry += c;
    // Indents the continuation line to the same column as the first.
    if (c == '\n') entry.append(HELP_COLUMN, ' ');
  }
  return entry + "\n";
}

}  // namespace

std::string format_usage(std::string_view program, std::span<const OptionSpec> table) {
  std::string head = fmt::format("usage: {} ", program);
  std::vector<std::string> items;
  for (const OptionSpec& spec : table)
    if (spec.kind != OptionKind::Positional) items.push_back(usage_item(spec));
  // Positionals come after the options, wherever the table has them.
  for (const OptionSpec& spec : table)
    if (spec.kind == OptionKind::Positional) items.push_back(usage_item(spec));
  std::string usage = head;
  std::size_t column = head.size();
  for (std::size_t k = 0; k < items.size(); ++k) {
    // The 1 is the space before the item: at column 70 an item of 9 still fits, one of 10 wraps.
    // Items are never split and the first stays beside the head, so a long one can pass the width.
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
  // Groups are kept in order of first appearance, so the options of one group need not be adjacent
  // in the table.
  std::vector<std::string_view> groups;
  for (const OptionSpec& spec : table)
    if (std::find(groups.begin(), groups.end(), spec.group) == groups.end())
      groups.push_back(spec.group);
  for (std::string_view group : groups) {
    help += fmt::format("\n{}:\n", group);
    for (const OptionSpec& spec : table)
      if (spec.group == group) help += help_entry(spec);
  }
  return help + fmt::format("\n{}\n", epilog);
}

}  // namespace qor
