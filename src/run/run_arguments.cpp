#include "run/run_arguments.h"

#include <algorithm>

#include "run/options.h"

namespace qor {

const RunArgument* RunArguments::last(std::string_view name) const {
  auto found = std::find_if(arguments.rbegin(), arguments.rend(), [&](const RunArgument& argument) {
    return argument.use.option->long_name == name;
  });
  return found == arguments.rend() ? nullptr : &*found;
}

bool RunArguments::on(std::string_view name) const {
  const RunArgument* argument = last(name);
  return argument && !argument->use.off;
}

std::optional<std::string> RunArguments::value(std::string_view name) const {
  const RunArgument* argument = last(name);
  if (!argument || argument->use.off) return std::nullopt;
  return argument->use.value;
}

std::vector<std::string> RunArguments::values(std::string_view name) const {
  std::vector<std::string> found;
  for (const RunArgument& argument : arguments)
    if (argument.use.option->long_name == name && argument.use.value)
      found.push_back(*argument.use.value);
  return found;
}

bool RunArguments::command_line_gives(std::string_view name) const {
  return std::any_of(arguments.begin(), arguments.end(), [&](const RunArgument& argument) {
    return argument.origin.command_line() && argument.use.option->long_name == name;
  });
}

RunArguments read_command_line(std::span<const std::string> args) {
  ArgumentReading reading = read_arguments(option_table(), args);
  RunArguments result;
  for (OptionUse& use : reading.uses) result.arguments.push_back({std::move(use), {}});
  result.fault = std::move(reading.fault);
  result.stopped = reading.stopped;
  for (const OptionUse& use : reading.rest)
    if (use.option->long_name == "json") result.json_after_end = !use.off;
  return result;
}

}  // namespace qor
